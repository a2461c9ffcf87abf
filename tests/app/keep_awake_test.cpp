#include "app/keep_awake.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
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

namespace {

// A switch whose acquire waits until the test lets it go, as a session manager that answers late.
struct StalledSwitch {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool let_go = false;
  std::string log;
};

struct StallingBackend : KeepAwakeBackend {
  std::shared_ptr<StalledSwitch> s;
  explicit StallingBackend(std::shared_ptr<StalledSwitch> sw) : s(std::move(sw)) {}
  bool acquire() override {
    std::unique_lock lock(s->mutex);
    s->entered = true;
    s->changed.notify_all();
    s->changed.wait(lock, [&] { return s->let_go; });
    s->log += "A";
    return true;
  }
  void release() override {
    std::lock_guard lock(s->mutex);
    s->log += "R";
    s->changed.notify_all();
  }
};

void wait_entered(StalledSwitch& s) {
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return s.entered; });
}

void let_go(StalledSwitch& s) {
  std::lock_guard lock(s.mutex);
  s.let_go = true;
  s.changed.notify_all();
}

}  // namespace

// Requests made while the switch stands return at once; once it answers, the last of them is the
// state applied, and the end of the lane releases nothing more.
TEST(KeepAwakeLane, RequestsWhileTheSwitchStandsNeitherWaitNorGetLost) {
  auto sw = std::make_shared<StalledSwitch>();
  {
    KeepAwakeLane lane(std::make_unique<StallingBackend>(sw));
    lane.set(true);
    wait_entered(*sw);
    lane.set(false);
    lane.set(true);
    lane.set(false);
    let_go(*sw);
  }
  std::lock_guard lock(sw->mutex);
  EXPECT_EQ(sw->log, "AR");
}

// A switch that never answers does not hold the end of the program: the lane is left to finish,
// and what it still holds is released when the switch answers after all.
TEST(KeepAwakeLane, EndsWhileTheSwitchNeverAnswers) {
  auto sw = std::make_shared<StalledSwitch>();
  {
    KeepAwakeLane lane(std::make_unique<StallingBackend>(sw));
    lane.set(true);
    wait_entered(*sw);
  }
  let_go(*sw);
  std::unique_lock lock(sw->mutex);
  sw->changed.wait(lock, [&] { return sw->log == "AR"; });
}
