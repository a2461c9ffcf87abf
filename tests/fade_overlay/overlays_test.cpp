#include "fade_overlay/fade_overlay.h"
#include "fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <future>
#include <thread>

namespace vantor::fade_overlay {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using testing::EventLog;
using testing::FakeClock;
using testing::FakeMain;
using testing::FakeWindows;

class OverlaysTest : public ::testing::Test {
 protected:
  // Runs spawned fade tasks, main-thread calls and ticks due now until none is left.
  void settle() {
    for (;;) {
      io.restart();
      const auto ran = io.poll() + main.run_all() + clock->run_due();
      if (ran == 0) return;
    }
  }
  void advance(std::chrono::milliseconds by) {
    clock->advance(by);
    settle();
  }

  // Starts a creation; its answer comes once the main thread has run.
  std::future<Result<boost::json::value>> begin_create(const std::string& label,
                                                       OverlayRect rect = {0, 0, 1920, 1080}) {
    auto promise = std::make_shared<std::promise<Result<boost::json::value>>>();
    auto answer = promise->get_future();
    create_fade_overlay(
        *overlays, label, rect.x, rect.y, rect.width, rect.height,
        [promise](Result<boost::json::value> result) { promise->set_value(std::move(result)); });
    return answer;
  }
  Result<boost::json::value> create(const std::string& label, OverlayRect rect = {0, 0, 1920, 1080}) {
    auto answer = begin_create(label, rect);
    return main.pump_until(answer);
  }
  // Creates and forgets the calls of the creation.
  OverlayWindow created(const std::string& label) {
    const auto before = windows->alive();
    EXPECT_TRUE(create(label));
    windows->take_log();
    for (const auto window : windows->alive()) {
      if (!before.contains(window)) return window;
    }
    return kNoOverlayWindow;
  }
  Result<boost::json::value> fade(const std::string& label, double target, std::uint64_t duration_ms,
                                  std::optional<double> start = std::nullopt) {
    return trigger_native_fade(*overlays, label, target, duration_ms, start);
  }
  std::vector<std::string> event_labels() {
    std::vector<std::string> labels;
    for (const auto& event : events.take()) {
      EXPECT_EQ(event.name, "native-fade-complete");
      labels.emplace_back(event.payload.as_string());
    }
    return labels;
  }

  boost::asio::io_context io;
  FakeMain main;
  std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  EventLog events;
  std::unique_ptr<Overlays> overlays = make_overlays({io, main.poster(), events.emitter(), windows, clock});
};

// --- creating and destroying ---

TEST_F(OverlaysTest, CreateMakesAnOpaqueShownWindowBeforeAnswering) {
  const auto answer = create("output-1", {-1920, -5, 0, 0});
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_TRUE(answer->is_null());
  EXPECT_THAT(windows->take_log(), ElementsAre("create 1 -1920,-5 0x0", "alpha 1 255", "show 1"));

  // Registered at opacity 1: a fade without a start begins from black.
  ASSERT_TRUE(fade("output-1", 0, 0));
  settle();
  EXPECT_THAT(windows->take_log(), ElementsAre("show 1", "alpha 1 0"));
}

TEST_F(OverlaysTest, CreateAgainDestroysTheOldWindowFirst) {
  created("output-1");
  ASSERT_TRUE(create("output-1"));
  EXPECT_THAT(windows->take_log(), ElementsAre("destroy 1", "create 2 0,0 1920x1080", "alpha 2 255", "show 2"));
  ASSERT_TRUE(fade("output-1", 0.5, 0));
  settle();
  EXPECT_THAT(windows->take_log(), ElementsAre("show 2", "alpha 2 127"));
}

TEST_F(OverlaysTest, CreationNeverWaitsForTheMainThread) {
  auto answer = begin_create("output-1");
  EXPECT_EQ(answer.wait_for(0ms), std::future_status::timeout) << "answered only once the window is made";
  EXPECT_EQ(main.queued(), 1u);
  EXPECT_TRUE(main.pump_until(answer));
  EXPECT_EQ(windows->alive().size(), 1u);
}

// Pages fire creations without awaiting them and queue destroys right after: whatever comes last
// while the window is being made decides what stays.
TEST_F(OverlaysTest, CommandsThatArriveWhileACreationWaitsWin) {
  const struct {
    const char* name;
    std::function<void(Overlays&)> then;
    std::size_t windows_left;
  } cases[] = {
      {"destroy of the label", [](Overlays& o) { ASSERT_TRUE(destroy_fade_overlay(o, "output-1")); }, 0},
      {"destroy of all", [](Overlays& o) { ASSERT_TRUE(destroy_all_fade_overlays(o)); }, 0},
      {"destroy of another label", [](Overlays& o) { ASSERT_TRUE(destroy_fade_overlay(o, "output-2")); }, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Before the main thread has made the window, and after it made it but before it answered.
    for (const bool made : {false, true}) {
      auto answer = begin_create("output-1");
      if (made) {
        windows->on_create = [&] { c.then(*overlays); };
      } else {
        c.then(*overlays);
      }
      const auto result = main.pump_until(answer);
      windows->on_create = nullptr;
      EXPECT_TRUE(result) << "the creation is answered, and not with a failure";
      settle();
      EXPECT_EQ(windows->alive().size(), c.windows_left) << (made ? "made" : "not yet made");
      if (c.windows_left == 0) {
        EXPECT_EQ(fade("output-1", 0, 0).error(), "No overlay for 'output-1'");
      }
      ASSERT_TRUE(destroy_all_fade_overlays(*overlays));
      settle();
      windows->take_log();
    }
  }
}

TEST_F(OverlaysTest, OverlappingCreationsOfOneLabelLeaveOneWindow) {
  auto first = begin_create("output-1");
  auto second = begin_create("output-1");
  EXPECT_TRUE(main.pump_until(first));
  EXPECT_TRUE(main.pump_until(second));
  settle();
  ASSERT_EQ(windows->alive().size(), 1u);
  ASSERT_TRUE(fade("output-1", 0, 0));
  ASSERT_TRUE(destroy_all_fade_overlays(*overlays));
  settle();
  EXPECT_THAT(windows->alive(), IsEmpty());
}

TEST_F(OverlaysTest, FailedCreationLeavesTheLabelWithoutOverlay) {
  const struct {
    const char* name;
    FakeMain::Mode mode;
    bool fail_create;
    const char* error_start;
  } cases[] = {
      {"window refused", FakeMain::Mode::kRun, true, "CreateWindowExW returned NULL"},
      {"post refused", FakeMain::Mode::kRefuse, false, "run_on_main_thread: "},
      {"task dropped unrun", FakeMain::Mode::kDropUnrun, false, "recv: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    main.set_mode(FakeMain::Mode::kRun);
    windows->fail_create = false;
    const OverlayWindow old = created("output-1");

    main.set_mode(c.mode);
    windows->fail_create = c.fail_create;
    const auto answer = create("output-1");
    ASSERT_FALSE(answer);
    EXPECT_THAT(answer.error(), StartsWith(c.error_start));
    main.set_mode(FakeMain::Mode::kRun);
    settle();

    EXPECT_EQ(fade("output-1", 0, 0).error(), "No overlay for 'output-1'");
    if (c.mode == FakeMain::Mode::kRun) {
      EXPECT_FALSE(windows->alive().contains(old));
    }
    windows->take_log();
  }
}

TEST_F(OverlaysTest, DestroyRemovesExactlyTheNamedOverlay) {
  for (const char* label : {"output-0", "Output-0", "all"}) created(label);

  for (const char* absent : {"output-9", "OUTPUT-0", ""}) {
    const auto answer = destroy_fade_overlay(*overlays, absent);
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->is_null());
  }
  EXPECT_EQ(main.queued(), 0u) << "nothing to destroy, nothing posted";

  ASSERT_TRUE(destroy_fade_overlay(*overlays, "all"));
  settle();
  EXPECT_THAT(windows->take_log(), ElementsAre("destroy 3"));
  EXPECT_TRUE(fade("output-0", 1, 0));
  EXPECT_TRUE(fade("Output-0", 1, 0));
  EXPECT_FALSE(fade("all-but-not", 1, 0));
}

TEST_F(OverlaysTest, DestroyAllDestroysEveryWindow) {
  ASSERT_TRUE(destroy_all_fade_overlays(*overlays));
  EXPECT_EQ(main.queued(), 0u);

  for (const char* label : {"output-0", "output-1", "output-2"}) created(label);
  ASSERT_TRUE(destroy_all_fade_overlays(*overlays));
  settle();
  EXPECT_THAT(windows->alive(), IsEmpty());
  EXPECT_EQ(fade("output-1", 0, 0).error(), "No overlay for 'output-1'");
  ASSERT_TRUE(fade("all", 0, 0));
  EXPECT_THAT(event_labels(), IsEmpty());
}

// --- fades ---

TEST_F(OverlaysTest, FadeStepsFollowTheCurveAndEndOnTheTargetWithOneEvent) {
  const OverlayWindow window = created("output-1");
  ASSERT_TRUE(fade("output-1", 1, 1000, 0.0));
  settle();
  EXPECT_THAT(windows->take_log(), ElementsAre("alpha 1 0", "show 1", "alpha 1 0")) << "start, then the first step at once";

  // Late ticks follow one another; each reads the clock, so all land on the same point.
  const struct {
    std::chrono::milliseconds at;
    int alpha;
  } points[] = {{250ms, 31}, {500ms, 127}, {750ms, 223}};
  auto now = 0ms;
  for (const auto& point : points) {
    advance(point.at - now);
    now = point.at;
    EXPECT_EQ(windows->alphas(window).back(), point.alpha) << point.at.count() << " ms";
  }
  EXPECT_THAT(event_labels(), IsEmpty());

  advance(250ms);
  EXPECT_EQ(windows->alphas(window).back(), 255);
  EXPECT_THAT(event_labels(), ElementsAre("output-1"));
  const auto steps = windows->alphas(window).size();
  advance(1000ms);
  EXPECT_EQ(windows->alphas(window).size(), steps) << "no step after the end";
  EXPECT_EQ(clock->pending(), 0u);
  EXPECT_THAT(event_labels(), IsEmpty());
}

TEST_F(OverlaysTest, StartAndTargetAreClamped) {
  const struct {
    std::optional<double> start;
    double target;
    int first, last;
  } cases[] = {
      {std::nullopt, 0, 255, 0},  // no start: the stored opacity, 1 for a new overlay
      {2.0, -0.3, 255, 0},
      {-1.0, 1.7, 0, 255},
      {0.5, 0.5, 127, 127},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const OverlayWindow window = created("output-1");
    const auto before = windows->alphas(window).size();
    ASSERT_TRUE(fade("output-1", c.target, 100, c.start));
    settle();
    EXPECT_EQ(windows->alphas(window).at(before), c.first);
    advance(100ms);
    EXPECT_EQ(windows->alphas(window).back(), c.last);
    EXPECT_THAT(event_labels(), ElementsAre("output-1")) << "also when start equals target";
  }
}

TEST_F(OverlaysTest, ZeroDurationAppliesTheTargetAndSignalsBeforeAnswering) {
  const OverlayWindow window = created("output-1");
  ASSERT_TRUE(fade("output-1", 0.75, 0, 0.25));
  EXPECT_THAT(event_labels(), ElementsAre("output-1"));
  settle();
  EXPECT_THAT(windows->take_log(), ElementsAre("alpha 1 63", "show 1", "alpha 1 191"));
  EXPECT_EQ(clock->pending(), 0u) << "no fade task";

  // The registry holds the target: the next fade starts there.
  ASSERT_TRUE(fade("output-1", 0, 100));
  settle();
  EXPECT_EQ(windows->alphas(window).back(), 191);
}

TEST_F(OverlaysTest, AllFadesEveryOverlayAndNoOtherLabelIsSpecial) {
  ASSERT_TRUE(fade("all", 0, 0)) << "no overlay: still null";
  EXPECT_THAT(event_labels(), IsEmpty());

  for (const char* label : {"output-0", "output-1", "output-2"}) created(label);
  ASSERT_TRUE(fade("all", 0, 50));
  settle();
  advance(50ms);
  EXPECT_THAT(event_labels(), ::testing::UnorderedElementsAre("output-0", "output-1", "output-2"));
  for (OverlayWindow window = 1; window <= 3; ++window) EXPECT_EQ(windows->alphas(window).back(), 0);

  for (const char* label : {"All", "ALL"}) {
    const auto answer = fade(label, 1, 0);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(), std::string("No overlay for '") + label + "'");
  }
  EXPECT_THAT(event_labels(), IsEmpty());
}

TEST_F(OverlaysTest, NewerFadeEndsTheOlderSilentlyAndStartsWhereItStood) {
  const OverlayWindow window = created("output-1");
  ASSERT_TRUE(fade("output-1", 0, 1000));
  settle();
  advance(500ms);
  EXPECT_EQ(windows->alphas(window).back(), 127);
  windows->take_log();

  ASSERT_TRUE(fade("output-1", 1, 1000));
  settle();
  EXPECT_THAT(windows->take_log(), ElementsAre("show 1", "alpha 1 127")) << "from the opacity reached";
  advance(1000ms);
  EXPECT_THAT(event_labels(), ElementsAre("output-1")) << "one event, the newer fade's";
  EXPECT_EQ(windows->alphas(window).back(), 255);
}

TEST_F(OverlaysTest, StepQueuedBeforeANewerFadeIsDroppedOnTheMainThread) {
  const OverlayWindow window = created("output-1");
  ASSERT_TRUE(fade("output-1", 0, 100));
  settle();
  windows->take_log();
  clock->advance(50ms);  // the step waits in the main thread's queue
  ASSERT_TRUE(fade("output-1", 1, 0));
  settle();
  EXPECT_THAT(windows->take_log(), ElementsAre("show 1", "alpha 1 255"));
  EXPECT_EQ(windows->alphas(window).back(), 255);
}

TEST_F(OverlaysTest, DestroyDuringAFadeStopsIt) {
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "destroy all" : "destroy one");
    const OverlayWindow window = created("output-1");
    ASSERT_TRUE(fade("output-1", 0, 1000));
    settle();
    advance(100ms);
    ASSERT_TRUE(all ? destroy_all_fade_overlays(*overlays) : destroy_fade_overlay(*overlays, "output-1"));
    settle();
    const auto steps = windows->alphas(window).size();
    advance(2000ms);
    EXPECT_EQ(windows->alphas(window).size(), steps);
    EXPECT_THAT(event_labels(), IsEmpty());
    EXPECT_EQ(clock->pending(), 0u);
  }
}

TEST_F(OverlaysTest, FadeOfAReplacedOverlayNeverActsOnTheNewOne) {
  const OverlayWindow old_window = created("output-1");
  ASSERT_TRUE(fade("output-1", 0, 200));
  settle();
  const OverlayWindow new_window = created("output-1");
  ASSERT_TRUE(fade("output-1", 0.5, 1000, 1.0));  // the new overlay's first fade
  settle();
  windows->take_log();

  advance(200ms);  // the old fade's end
  EXPECT_THAT(event_labels(), IsEmpty());
  for (const auto& call : windows->take_log()) EXPECT_THAT(call, ::testing::Not(HasSubstr(" 1 "))) << call;
  EXPECT_NE(windows->alphas(new_window).back(), 127);

  advance(800ms);
  EXPECT_THAT(event_labels(), ElementsAre("output-1"));
  EXPECT_EQ(windows->alphas(new_window).back(), 127);
  EXPECT_FALSE(windows->alive().contains(old_window));
}

TEST_F(OverlaysTest, ProgressComesFromTheClockNotFromTicks) {
  const OverlayWindow window = created("output-1");
  ASSERT_TRUE(fade("output-1", 0, 1, 1.0));
  settle();
  EXPECT_THAT(event_labels(), IsEmpty()) << "the first step comes at once, before 1 ms has passed";
  advance(16ms);
  EXPECT_THAT(event_labels(), ElementsAre("output-1")) << "a 1 ms fade ends at its second tick";

  ASSERT_TRUE(fade("output-1", 1, 5000));
  settle();
  const auto before = windows->alphas(window).size();
  clock->advance(10000ms);  // one held-up tick sees the whole duration gone
  settle();
  EXPECT_EQ(windows->alphas(window).size(), before + 2) << "one step, then the exact target";
  EXPECT_EQ(windows->alphas(window).back(), 255);
  EXPECT_THAT(event_labels(), ElementsAre("output-1"));
}

TEST_F(OverlaysTest, FadesThatOutliveTheOverlaysDoNothing) {
  created("output-1");
  ASSERT_TRUE(fade("output-1", 0, 1000));
  settle();
  overlays.reset();
  advance(2000ms);
  EXPECT_THAT(event_labels(), IsEmpty());
  EXPECT_EQ(clock->pending(), 0u);
}

}  // namespace
}  // namespace vantor::fade_overlay
