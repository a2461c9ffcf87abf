#include "app/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/json/parse.hpp>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fade_overlay/fade_overlay.h"
#include "media_tools/media_tools.h"
#include "numbered_overlay_windows.h"

using namespace vantor;
using namespace vantor::app;
namespace json = boost::json;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kAtOnce = {"get_media_server_port", "allow_asset_path", "set_keep_awake",
                                          "append_debug_log", "open_devtools"};
const std::vector<std::string> kTasks = {
    "save_app_state",      "restore_app_state",   "clear_app_state",       "get_cached_transcode",
    "native_open",         "native_seek_frame",   "native_seek_frame_raw", "transcode_media",
    "create_fade_overlay", "trigger_native_fade", "destroy_fade_overlay",  "destroy_all_fade_overlays"};

struct RecordingKeepAwake : KeepAwake {
  std::vector<bool> requests;
  void set(bool active) override { requests.push_back(active); }
};

// One call's answers, as the handler and its task gave them.
struct Answers {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Result<json::value>> results;  // guarded by mutex
  std::thread::id thread;                    // guarded by mutex

  Reply reply() {
    return [this](Result<json::value> r) {
      std::lock_guard lock(mutex);
      results.push_back(std::move(r));
      thread = std::this_thread::get_id();
      changed.notify_all();
    };
  }
  Result<json::value> first() {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return !results.empty(); }));
    return results.empty() ? Result<json::value>(fail("no answer")) : results.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return results.size();
  }
};

class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() / ("vantor-dispatcher-" + std::to_string(::getpid()));
    fs::remove_all(data_);
    media_.data_dir = [this]() -> Result<fs::path> { return data_; };
    media_.emit_all = [](std::string_view, const json::value&) {};
    overlays_ = fade_overlay::make_overlays(fade_overlay::Deps{runtime_.on_air(),
                                                               [](std::function<void()> task) {
                                                                 task();
                                                                 return true;
                                                               },
                                                               [](std::string_view, const json::value&) {},
                                                               std::make_shared<app::testing::NumberedOverlayWindows>(), nullptr});
    services_.media_tools = &media_;
    services_.overlays = overlays_.get();
  }
  void TearDown() override { fs::remove_all(data_); }

  // Calls `name` with `args_json`; answers whether the handler took it.
  bool call(std::string_view name, std::string_view args_json, Answers& answers) {
    return app_invoke_handler(services_, name, json::parse(args_json), answers.reply());
  }
  Result<json::value> answer(std::string_view name, std::string_view args_json) {
    Answers answers;
    EXPECT_TRUE(call(name, args_json, answers)) << name;
    return answers.first();
  }

  fs::path data_;
  Runtime runtime_{LaneSizes{.commands = 2, .files = 2, .media_io = 2, .media_files = 2}};
  AssetScope scope_{{}};
  RecordingKeepAwake keep_awake_;
  bool loop_running_ = true;
  std::vector<std::function<void()>> posted_;
  std::uint16_t port_ = 0;
  media_tools::Context media_;
  std::unique_ptr<fade_overlay::Overlays> overlays_;
  Services services_{
      .runtime = runtime_,
      .post_to_main =
          [this](std::function<void()> task) {
            if (!loop_running_) return false;
            posted_.push_back(std::move(task));
            return true;
          },
      .media_server_port = [this] { return port_; },
      .asset_scope = scope_,
      .keep_awake = keep_awake_,
      .data_dir = [this]() -> Result<fs::path> {
        fs::create_directories(data_);
        return data_;
      },
  };
};

}  // namespace

TEST_F(Dispatcher, TakesExactlyTheSeventeenNames) {
  EXPECT_EQ(kAtOnce.size() + kTasks.size(), 17u);
  for (const char* name : {"Save_app_state", "SAVE_APP_STATE", "save_app_state ", "save_app", "",
                           "native_Open", "plugin:window|close"}) {
    Answers answers;
    EXPECT_FALSE(call(name, "{}", answers)) << name;
    EXPECT_EQ(answers.count(), 0u) << name;
  }
  EXPECT_FALSE(
      app_invoke_handler(services_, std::string_view("open_devtools\0", 14), json::object{}, [](auto) {}));
}

TEST_F(Dispatcher, RunsAtOnceOrAsATaskAndAnswersOnce) {
  const auto caller = std::this_thread::get_id();
  std::vector<std::unique_ptr<Answers>> tasks;
  for (const auto& name : kAtOnce) {
    Answers answers;
    ASSERT_TRUE(call(name, "{}", answers));
    EXPECT_EQ(answers.count(), 1u) << name << " answers before the handler returns";
    EXPECT_EQ(answers.thread, caller) << name;
  }
  for (const auto& name : kTasks) {
    tasks.push_back(std::make_unique<Answers>());
    ASSERT_TRUE(call(name, "{}", *tasks.back()));
    tasks.back()->first();
    EXPECT_NE(tasks.back()->thread, caller) << name << " answers from its task";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (auto& t : tasks) EXPECT_EQ(t->count(), 1u);
}

TEST_F(Dispatcher, FirstRefusedKeyWinsAndTheBodyDoesNotRun) {
  auto overlay = answer("create_fade_overlay", R"({"outputLabel":"output-0","x":"a","y":1.5,"width":-1})");
  EXPECT_EQ(overlay.error(),
            "invalid args `x` for command `create_fade_overlay`: invalid type: string \"a\", expected i32");
  auto fade = answer("trigger_native_fade",
                     R"({"outputLabel":"all","targetOpacity":0,"durationMs":2.5,"startOpacity":"x"})");
  EXPECT_EQ(fade.error(),
            "invalid args `durationMs` for command `trigger_native_fade`: invalid type: floating point "
            "`2.5`, expected u64");
  EXPECT_EQ(answer("save_app_state", "null").error(),
            "invalid args `stateJson` for command `save_app_state`: command save_app_state missing required "
            "key stateJson");
  EXPECT_FALSE(fs::exists(data_ / kRecoveryFileName));

  EXPECT_EQ(
      answer("set_keep_awake", R"({"active":1})").error(),
      "invalid args `active` for command `set_keep_awake`: invalid type: integer `1`, expected a boolean");
  EXPECT_TRUE(posted_.empty());
}

TEST_F(Dispatcher, RoutesTheShellAndSessionBodies) {
  port_ = 43117;
  EXPECT_EQ(answer("get_media_server_port", "{}").value(), json::value(43117));

  EXPECT_EQ(answer("restore_app_state", "{}").value(), json::value(nullptr));
  EXPECT_EQ(answer("save_app_state", R"({"stateJson":"{\"version\":1}"})").value(), json::value(nullptr));
  EXPECT_EQ(answer("restore_app_state", "{}").value(), json::value("{\"version\":1}"));
  EXPECT_EQ(answer("clear_app_state", "{}").value(), json::value(nullptr));
  EXPECT_EQ(answer("restore_app_state", "{}").value(), json::value(nullptr));
  // A state the page cannot read is moved aside, not removed.
  EXPECT_EQ(answer("save_app_state", R"({"stateJson":"{"})").value(), json::value(nullptr));
  const auto kept = answer("clear_app_state", R"({"keepAside":true})");
  ASSERT_TRUE(kept.has_value() && kept->is_string());
  EXPECT_EQ(answer("restore_app_state", "{}").value(), json::value(nullptr));

  EXPECT_EQ(answer("allow_asset_path", R"({"path":"relative/clip.mp4"})").error(), "Path must be absolute");
  EXPECT_EQ(answer("allow_asset_path", R"({"path":"/media/clip.mp4"})").value(), json::value(nullptr));
  EXPECT_TRUE(scope_.is_allowed("/media/clip.mp4"));

  EXPECT_EQ(answer("append_debug_log", R"({"text":""})").value(), json::value(nullptr));
  EXPECT_EQ(answer("open_devtools", R"({"label":"main"})").value(), json::value(nullptr));
}

// The pages fire saves and clears without awaiting them.
TEST_F(Dispatcher, RecoveryCallsKeepTheirOrder) {
  std::vector<std::unique_ptr<Answers>> calls;
  const auto fire = [&](std::string_view name, std::string args) {
    calls.push_back(std::make_unique<Answers>());
    ASSERT_TRUE(call(name, args, *calls.back()));
  };
  for (int i = 1; i <= 40; ++i) {
    fire("save_app_state", R"({"stateJson":")" + std::to_string(i) + "\"}");
    if (i % 10 == 0) fire("clear_app_state", "{}");
  }
  EXPECT_EQ(answer("restore_app_state", "{}").value(), json::value(nullptr)) << "the last call was a clear";
  for (int i = 1; i <= 40; ++i) fire("save_app_state", R"({"stateJson":")" + std::to_string(i) + "\"}");
  EXPECT_EQ(answer("restore_app_state", "{}").value(), json::value("40"));
  for (auto& c : calls) EXPECT_TRUE(c->first());
}

TEST_F(Dispatcher, AStalledDataFolderNeverHoldsTheMainThread) {
  std::mutex mutex;
  std::condition_variable changed;
  bool disk_back = false;
  services_.data_dir = [&]() -> Result<fs::path> {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return disk_back; });
    fs::create_directories(data_);
    return data_;
  };
  Answers save, cached;
  ASSERT_TRUE(call("save_app_state", R"({"stateJson":"{}"})", save));
  media_.data_dir = services_.data_dir;
  ASSERT_TRUE(call("get_cached_transcode", R"({"inputPath":"/media/clip.avi"})", cached));
  EXPECT_EQ(save.count() + cached.count(), 0u) << "the calls wait on the files lane, not here";
  {
    std::lock_guard lock(mutex);
    disk_back = true;
  }
  changed.notify_all();
  EXPECT_TRUE(save.first());
  EXPECT_EQ(cached.first().value(), json::value(nullptr));
}

TEST_F(Dispatcher, TasksThatNeverRunAreAnsweredAllTheSame) {
  auto closed = std::make_unique<Runtime>();
  closed->shutdown();  // the program is closing: nothing posted now ever runs
  Services services{
      *closed, services_.post_to_main, services_.media_server_port, scope_, keep_awake_, services_.data_dir,
      &media_, overlays_.get()};
  Answers fade, probe, save;
  ASSERT_TRUE(app_invoke_handler(services, "trigger_native_fade", json::object{}, fade.reply()));
  ASSERT_TRUE(
      app_invoke_handler(services, "native_open", json::parse(R"({"path":"/a.mp4"})"), probe.reply()));
  ASSERT_TRUE(
      app_invoke_handler(services, "save_app_state", json::parse(R"({"stateJson":"{}"})"), save.reply()));
  EXPECT_EQ(fade.count() + probe.count() + save.count(), 0u);
  closed.reset();
  EXPECT_EQ(fade.first().error(), "Command trigger_native_fade ended without an answer");
  EXPECT_EQ(probe.first().error(), "Command native_open ended without an answer");
  EXPECT_EQ(save.first().error(), "Command save_app_state ended without an answer");
  EXPECT_EQ(fade.count() + probe.count() + save.count(), 3u);
}

TEST_F(Dispatcher, KeepAwakeIsAppliedOnTheMainThreadLater) {
  EXPECT_EQ(answer("set_keep_awake", R"({"active":true})").value(), json::value(nullptr));
  EXPECT_EQ(answer("set_keep_awake", R"({"active":false})").value(), json::value(nullptr));
  EXPECT_TRUE(keep_awake_.requests.empty()) << "applied only by the posted tasks";
  for (auto& task : posted_) task();
  EXPECT_EQ(keep_awake_.requests, (std::vector<bool>{true, false}));

  loop_running_ = false;
  EXPECT_EQ(answer("set_keep_awake", R"({"active":true})").error(),
            "run_on_main_thread: the event loop has ended");
}

TEST_F(Dispatcher, RoutesTheMediaToolsAndOverlays) {
  EXPECT_EQ(answer("native_open", R"({"path":"http://host/clip.mp4"})").error(),
            "Protocol URIs are not allowed");
  EXPECT_EQ(answer("native_seek_frame", R"({"path":"/a.mp4","time":1,"width":0,"height":10})").error(),
            "Invalid frame dimensions 0x10 (max 4096)");
  EXPECT_EQ(answer("transcode_media", R"({"inputPath":"a://b","itemId":"c1"})").error(),
            "Protocol URIs are not allowed");
  EXPECT_EQ(answer("get_cached_transcode", R"({"inputPath":"/no/such.avi"})").value(), json::value(nullptr));

  EXPECT_EQ(
      answer("trigger_native_fade", R"({"outputLabel":"output-9","targetOpacity":0,"durationMs":0})").error(),
      "No overlay for 'output-9'");
  EXPECT_EQ(
      answer("create_fade_overlay", R"({"outputLabel":"output-0","x":-100,"y":0,"width":1920,"height":1080})")
          .value(),
      json::value(nullptr));
  EXPECT_EQ(
      answer("trigger_native_fade", R"({"outputLabel":"output-0","targetOpacity":1,"durationMs":0})").value(),
      json::value(nullptr));
  EXPECT_EQ(answer("destroy_fade_overlay", R"({"outputLabel":"nobody"})").value(), json::value(nullptr));
  EXPECT_EQ(answer("destroy_all_fade_overlays", "{}").value(), json::value(nullptr));
}

TEST_F(Dispatcher, MissingSubsystemsAndFaultsBecomeErrors) {
  services_.media_tools = nullptr;
  services_.overlays = nullptr;
  EXPECT_EQ(answer("native_open", R"({"path":"/a.mp4"})").error(), "Media tools are not available");
  EXPECT_EQ(answer("get_cached_transcode", R"({"inputPath":"/a.mp4"})").error(),
            "Media tools are not available");
  EXPECT_EQ(answer("destroy_all_fade_overlays", "{}").error(), "Fade overlays are not available");

  services_.media_server_port = []() -> std::uint16_t { throw std::runtime_error("boom"); };
  EXPECT_EQ(answer("get_media_server_port", "{}").error(), "Command get_media_server_port panicked: boom");
}
