#include "shell/exists_checks.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <filesystem>
#include <fstream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace json = boost::json;
using namespace vantor;
using namespace vantor::shell;

namespace {

// A file lane that runs a task when the test says so, and a clock that fires when the test says so:
// the order of events is the test's, not the machine's. A call's tasks go to the lane in the order
// of their disks' numbers.
struct Lanes {
  std::vector<std::function<void()>> tasks;
  std::vector<std::function<void()>> timers;

  ExistsLanes make(DiskOf disk_of) {
    return ExistsLanes{[this](std::function<void()> task) { tasks.push_back(std::move(task)); }, std::move(disk_of),
                       [this](std::chrono::milliseconds, std::function<void()> task) { timers.push_back(std::move(task)); },
                       std::chrono::milliseconds(1000)};
  }
  // Runs the task at `index` of those waiting.
  void run(std::size_t index) {
    auto task = std::move(tasks.at(index));
    tasks.erase(tasks.begin() + static_cast<std::ptrdiff_t>(index));
    task();
  }
};

struct Answer {
  std::optional<Result<json::value>> got;
  Reply reply() {
    return [this](Result<json::value> r) {
      ASSERT_FALSE(got) << "answered twice";
      got = std::move(r);
    };
  }
  std::string text() const { return got && *got ? json::serialize(**got) : "(none)"; }
};

Result<void> ask(ExistsChecks& checks, const std::string& args, Answer& answer, ScopeCheck scope = {}) {
  const json::value value = json::parse(args);
  Reply reply = answer.reply();
  return checks.check(CommandArgs("exists_many", value), std::move(scope), reply);
}

fs::path fresh_dir(const char* name) {
  auto dir = fs::temp_directory_path() / (std::string(name) + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  return dir;
}

}  // namespace

// Each kind of path in one call, answered in the order asked, on the lane and nowhere else.
TEST(ExistsChecks, AnswersEachPathInOrderFromTheLane) {
  auto dir = fresh_dir("vantor-exists-many");
  std::ofstream(dir / "clip.mp4") << "x";
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer ever comes: a check never opens it
  fs::create_symlink(dir / "gone.mp4", dir / "dangling.mp4");
  const std::string d = dir.string();
  Lanes lanes;
  ExistsChecks checks(lanes.make([](std::string_view) { return 7; }));
  Answer answer;
  const std::string paths[] = {d + "/clip.mp4", d + "/fifo", d + "/folder", d + "/gone.mp4", d + "/dangling.mp4",
                               d + "/clip.mp4/inside", d + "/denied/x.mp4", ""};
  json::array list;
  for (const auto& p : paths) list.emplace_back(p);
  ASSERT_TRUE(ask(checks, json::serialize(json::object{{"paths", list}}), answer,
                  [](std::string_view p) { return p.find("/denied/") == std::string_view::npos; }));
  EXPECT_FALSE(answer.got) << "nothing is checked before the lane runs it";
  ASSERT_EQ(lanes.tasks.size(), 1u) << "one disk, one task";
  lanes.run(0);
  EXPECT_EQ(answer.text(), "[true,true,true,false,false,false,false,false]");

  Answer none;
  ASSERT_TRUE(ask(checks, R"({"paths":[]})", none));
  EXPECT_EQ(none.text(), "[]");
  EXPECT_TRUE(lanes.tasks.empty());
  fs::remove_all(dir);
}

TEST(ExistsChecks, RefusesArgumentsOfTheWrongKindWithoutTakingTheReply) {
  Lanes lanes;
  ExistsChecks checks(lanes.make([](std::string_view) { return 1; }));
  for (const char* args : {R"({})", R"({"paths":"/a.mp4"})", R"({"paths":["/a.mp4",3]})", R"({"paths":null})", R"([])"}) {
    Answer answer;
    const json::value value = json::parse(args);
    Reply reply = answer.reply();
    auto started = checks.check(CommandArgs("exists_many", value), {}, reply);
    ASSERT_FALSE(started) << args;
    EXPECT_NE(started.error().find("invalid args `paths` for command `exists_many`"), std::string::npos) << started.error();
    EXPECT_TRUE(reply) << "the caller still answers the refusal";
    EXPECT_TRUE(lanes.tasks.empty());
  }
}

// A disk that does not answer holds one thread of the lane, whatever the page asks meanwhile; the
// paths on other disks are answered, by the bound at the latest, and the stalled disk's are null
// until it answers again.
TEST(ExistsChecks, AStalledDiskHoldsOnlyItsOwnPaths) {
  auto dir = fresh_dir("vantor-exists-disks");
  std::ofstream(dir / "fast.mp4") << "x";
  std::ofstream(dir / "slow.mp4") << "x";
  const std::string fast = (dir / "fast.mp4").string(), slow = (dir / "slow.mp4").string();
  const std::string both = json::serialize(json::object{{"paths", json::array{slow, fast, slow}}});
  Lanes lanes;
  ExistsChecks checks(lanes.make([](std::string_view p) { return p.find("slow") != std::string_view::npos ? 2 : 1; }));

  Answer first;
  ASSERT_TRUE(ask(checks, both, first));
  ASSERT_EQ(lanes.tasks.size(), 2u) << "one task per disk";
  lanes.run(0);  // disk 1
  EXPECT_FALSE(first.got) << "within the bound, the answer waits for the slow disk";
  ASSERT_EQ(lanes.timers.size(), 1u);
  lanes.timers[0]();
  EXPECT_EQ(first.text(), "[null,true,null]");

  // Asked again while the slow disk still holds its task: no second task for it, its paths null at once.
  Answer second;
  ASSERT_TRUE(ask(checks, both, second));
  ASSERT_EQ(lanes.tasks.size(), 2u) << "the stalled task and the fast disk's new one";
  lanes.run(1);
  EXPECT_EQ(second.text(), "[null,true,null]");
  EXPECT_EQ(lanes.timers.size(), 2u);
  lanes.timers[1]();  // too late: answered already

  // The slow disk answers at last: too late for the first call, which is not answered twice, and
  // the next call checks it again.
  lanes.run(0);
  Answer third;
  ASSERT_TRUE(ask(checks, both, third));
  ASSERT_EQ(lanes.tasks.size(), 2u);
  lanes.run(1);
  lanes.run(0);
  EXPECT_EQ(third.text(), "[true,true,true]");
  fs::remove_all(dir);
}

// The tasks keep what they need: a reply may come after the checks' owner has gone.
TEST(ExistsChecks, ATaskOutlivesItsOwner) {
  Lanes lanes;
  Answer answer;
  {
    ExistsChecks checks(lanes.make([](std::string_view) { return 3; }));
    ASSERT_TRUE(ask(checks, R"({"paths":["/no/such/file"]})", answer));
  }
  lanes.run(0);
  EXPECT_EQ(answer.text(), "[false]");
}
