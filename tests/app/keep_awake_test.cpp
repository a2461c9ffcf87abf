#include "app/keep_awake.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantor::app;

namespace {

struct ScriptedBackend : KeepAwakeBackend {
  std::string* log;
  bool acquire_works = true;
  explicit ScriptedBackend(std::string* l) : log(l) {}
  bool acquire() override {
    *log += acquire_works ? "A" : "a";
    return acquire_works;
  }
  void release() override { *log += "R"; }
};

std::string applied(std::initializer_list<bool> requests, bool acquire_works = true) {
  std::string log;
  {
    auto backend = std::make_unique<ScriptedBackend>(&log);
    backend->acquire_works = acquire_works;
    KeepAwakeOnChange keep_awake(std::move(backend));
    for (bool r : requests) keep_awake.set(r);
    log += "|";
  }
  return log;  // after "|": what the end of the process released
}

}  // namespace

TEST(KeepAwake, AppliesOnlyChangesOfState) {
  EXPECT_EQ(applied({true, true, false}), "AR|");
  EXPECT_EQ(applied({false}), "|");
  EXPECT_EQ(applied({false, true, false, false, true}), "ARA|R");
  EXPECT_EQ(applied({true, false, true}), "ARA|R");
}

TEST(KeepAwake, AFailedAcquireIsTriedAgainAndNeverReleased) {
  EXPECT_EQ(applied({true, true, false}, false), "aa|");
}
