#include "fade_overlay/fade_overlay.h"

#include "common/one_shot.h"
#include "fade_overlay/fade_curve.h"
#include "fade_overlay/overlay_registry.h"

#include <boost/asio/post.hpp>

#include <chrono>
#include <map>
#include <mutex>

namespace vantor::fade_overlay {

struct Overlays::State {
  boost::asio::io_context& on_air;
  PostToMain post_to_main;
  EmitToAll emit_all;
  std::shared_ptr<OverlayWindowFactory> windows;
  std::shared_ptr<FadeClock> clock;
  OverlayRegistry registry;
  // The creation of each label whose window is being made, by its ticket. A destroy of the label
  // or a newer creation takes the label's entry away, which tells the creation that it lost. Taken
  // around the registry steps that must not interleave with a creation's end, never across a call
  // out.
  std::mutex creations_mutex;
  std::map<std::string, std::uint64_t, std::less<>> creations;  // guarded by creations_mutex
  std::uint64_t last_ticket = 0;                                // guarded by creations_mutex
};

Overlays::Overlays(std::shared_ptr<State> state) : state_(std::move(state)) {}
Overlays::~Overlays() = default;

std::unique_ptr<Overlays> make_overlays(Deps deps) {
  auto clock = deps.clock ? std::move(deps.clock) : make_steady_fade_clock(deps.on_air);
  auto state = std::shared_ptr<Overlays::State>(new Overlays::State{deps.on_air,
                                                                    std::move(deps.post_to_main),
                                                                    std::move(deps.emit_all),
                                                                    std::move(deps.windows),
                                                                    std::move(clock),
                                                                    {},
                                                                    {},
                                                                    {},
                                                                    0});
  return std::make_unique<Overlays>(std::move(state));
}

namespace {

using State = Overlays::State;
using namespace std::chrono_literals;

constexpr auto kFadeStep = 16ms;
constexpr const char* kFadeCompleteEvent = "native-fade-complete";

boost::json::value null_answer() { return nullptr; }

void post_destroy(State& state, OverlayWindow window) {
  if (window == kNoOverlayWindow) return;
  (void)state.post_to_main([windows = state.windows, window] { windows->destroy(window); });
}

enum class Then { kNothing, kCreate };

// Removes the label's overlay and queues the destruction of its window (a failed post leaves the
// window standing); a pending creation of the label loses too. With kCreate a new creation of the
// label becomes the pending one: its ticket is returned (0 otherwise).
std::uint64_t remove_overlay(State& state, const std::string& label, Then then = Then::kNothing) {
  std::uint64_t ticket = 0;
  std::optional<OverlayWindow> window;
  {
    std::lock_guard lock(state.creations_mutex);
    if (then == Then::kCreate) {
      ticket = ++state.last_ticket;
      state.creations.insert_or_assign(label, ticket);
    } else if (auto found = state.creations.find(label); found != state.creations.end()) {
      state.creations.erase(found);
    }
    window = state.registry.unregister_overlay(label);
  }
  if (window) post_destroy(state, *window);
  return ticket;
}

// Posts a window call of one fade. On the main thread the call is dropped when a newer fade (or a
// new overlay, or a destroy) has taken the label since: a step that passed its test just before a
// newer fade began must not land after the newer fade's calls.
template <class Call>
void post_fade_call(const std::shared_ptr<State>& state, std::shared_ptr<const std::string> label,
                    std::uint64_t generation, Call call) {
  (void)state->post_to_main([weak = std::weak_ptr<State>(state), label = std::move(label), generation, call] {
    const auto alive = weak.lock();
    if (!alive || !alive->registry.is_current_fade(*label, generation)) return;
    call(*alive->windows);
  });
}

void post_alpha(const std::shared_ptr<State>& state, const std::shared_ptr<const std::string>& label,
                std::uint64_t generation, OverlayWindow window, double opacity) {
  post_fade_call(state, label, generation,
                 [window, opacity](OverlayWindowFactory& windows) { windows.set_opacity(window, opacity); });
}

void emit_fade_complete(State& state, const std::string& label) {
  state.emit_all(kFadeCompleteEvent, boost::json::value(label));
}

// One fade with a duration, from its first tick to its end. Holds only a weak reference to the
// overlays so that pending ticks keep nothing alive.
struct FadeTask {
  std::weak_ptr<State> state;
  std::shared_ptr<const std::string> label;
  std::uint64_t generation;
  double start;
  double target;
  OverlayWindow window;
  std::uint64_t duration_ms;
  FadeClock::time_point start_instant{};
  FadeClock::time_point next_due{};
  double duration_seconds = 0;
};

void fade_tick(const std::shared_ptr<FadeTask>& task) {
  const auto state = task->state.lock();
  if (!state || !state->registry.is_current_fade(*task->label, task->generation)) return;
  const double elapsed = std::chrono::duration<double>(state->clock->now() - task->start_instant).count();
  const FadePoint point = fade_point(task->start, task->target, elapsed, task->duration_seconds);
  post_alpha(state, task->label, task->generation, task->window, point.opacity);
  state->registry.set_overlay_opacity(*task->label, task->generation, point.opacity);
  if (point.done) {
    // End on the exact target, not on the curve's arithmetic.
    post_alpha(state, task->label, task->generation, task->window, task->target);
    state->registry.set_overlay_opacity(*task->label, task->generation, task->target);
    emit_fade_complete(*state, *task->label);
    return;
  }
  // A fixed schedule: ticks that fell due while the runtime was busy follow at once, and the
  // progress above comes from the clock, never from counting ticks.
  task->next_due += kFadeStep;
  state->clock->call_at(task->next_due, [task] { fade_tick(task); });
}

void spawn_fade_task(State& state, std::shared_ptr<FadeTask> task) {
  boost::asio::post(state.on_air, [task = std::move(task)] {
    const auto alive = task->state.lock();
    if (!alive) return;
    task->start_instant = alive->clock->now();
    task->duration_seconds = static_cast<double>(task->duration_ms) / 1000.0;
    task->next_due = task->start_instant;
    alive->clock->call_at(task->next_due, [task] { fade_tick(task); });
  });
}

Result<void> run_native_fade(const std::shared_ptr<State>& state, const std::string& label, double target,
                             std::uint64_t duration_ms, std::optional<double> start_opacity) {
  const auto begun = state->registry.begin_overlay_fade(label);
  if (!begun) return fail("No overlay for '" + label + "'");
  const auto [window, generation] = *begun;
  auto shared_label = std::make_shared<const std::string>(label);

  // Every fade first raises and shows its overlay, whatever its target.
  double start;
  if (start_opacity) {
    start = clamp_opacity(*start_opacity);
    post_fade_call(state, shared_label, generation, [window, start](OverlayWindowFactory& windows) {
      windows.set_opacity(window, start);
      windows.raise_and_show(window);
    });
    state->registry.set_overlay_opacity(label, generation, start);
  } else {
    post_fade_call(state, shared_label, generation,
                   [window](OverlayWindowFactory& windows) { windows.raise_and_show(window); });
    start = state->registry.overlay_opacity(label).value_or(1.0);
  }

  if (duration_ms > 0) {
    spawn_fade_task(*state, std::make_shared<FadeTask>(FadeTask{state, std::move(shared_label), generation, start,
                                                                target, window, duration_ms}));
    return {};
  }
  post_alpha(state, shared_label, generation, window, target);
  state->registry.set_overlay_opacity(label, generation, target);
  emit_fade_complete(*state, label);
  return {};
}

}  // namespace

void create_fade_overlay(Overlays& overlays, const std::string& label, std::int32_t x, std::int32_t y,
                         std::uint32_t width, std::uint32_t height, Answer answer) {
  const auto& state = overlays.state();
  const std::uint64_t ticket = remove_overlay(*state, label, Then::kCreate);

  // Still the label's pending creation: no destroy and no newer creation came since.
  const auto pending = [ticket, label](State& s) {
    const auto found = s.creations.find(label);
    return found != s.creations.end() && found->second == ticket;
  };
  const OneShot<Result<boost::json::value>> once(std::move(answer),
                                                 fail("recv: the sender went away without answering"));
  const OverlayRect rect{x, y, width, height};
  const bool posted = state->post_to_main([weak = std::weak_ptr<State>(state), once, rect, label, pending] {
    const auto alive = weak.lock();
    if (!alive) return;
    {
      std::lock_guard lock(alive->creations_mutex);
      if (!pending(*alive)) {
        once(null_answer());
        return;
      }
    }
    const OverlayWindow window = alive->windows->create_overlay_window(rect);
    bool won = false;  // a destroy or a newer creation may have come while the window was made
    {
      std::lock_guard lock(alive->creations_mutex);
      if (pending(*alive)) {
        alive->creations.erase(label);
        if (window != kNoOverlayWindow) alive->registry.register_overlay(label, window);
        won = true;
      }
    }
    if (window == kNoOverlayWindow) {
      once(won ? Result<boost::json::value>(fail("CreateWindowExW returned NULL")) : null_answer());
      return;
    }
    if (!won) {
      alive->windows->destroy(window);
      once(null_answer());
      return;
    }
    alive->windows->set_opacity(window, 1.0);
    alive->windows->raise_and_show(window);
    once(null_answer());
  });
  if (!posted) {
    {
      std::lock_guard lock(state->creations_mutex);
      if (pending(*state)) state->creations.erase(label);
    }
    once(fail("run_on_main_thread: the event loop no longer takes tasks"));
  }
}

Result<boost::json::value> trigger_native_fade(Overlays& overlays, const std::string& label,
                                               double target_opacity, std::uint64_t duration_ms,
                                               std::optional<double> start_opacity) {
  const auto& state = overlays.state();
  const double target = clamp_opacity(target_opacity);
  if (label == "all") {
    // A label that goes between the list and its fade fails alone and silently.
    for (const auto& each : state->registry.overlay_labels()) {
      (void)run_native_fade(state, each, target, duration_ms, start_opacity);
    }
    return null_answer();
  }
  if (auto started = run_native_fade(state, label, target, duration_ms, start_opacity); !started) {
    return fail(std::move(started.error()));
  }
  return null_answer();
}

Result<boost::json::value> destroy_fade_overlay(Overlays& overlays, const std::string& label) {
  remove_overlay(*overlays.state(), label);
  return null_answer();
}

Result<boost::json::value> destroy_all_fade_overlays(Overlays& overlays) {
  State& state = *overlays.state();
  std::vector<OverlayWindow> windows;
  {
    std::lock_guard lock(state.creations_mutex);
    state.creations.clear();
    windows = state.registry.take_all_overlays();
  }
  for (const OverlayWindow window : windows) post_destroy(state, window);
  return null_answer();
}

}  // namespace vantor::fade_overlay
