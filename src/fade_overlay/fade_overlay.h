#pragma once
// The native fade overlays: one black window above each output window, registered under the
// output's label, and the eased fades of its opacity. None of the four commands blocks: they run
// on the on-air lane, hand every window call to the main thread through `post_to_main`, and
// create_fade_overlay answers from the main thread once its window is made. Fades tick on the
// on-air lane.
#include "common/events.h"
#include "common/result.h"
#include "fade_overlay/fade_clock.h"
#include "fade_overlay/overlay_window.h"

#include <boost/asio/io_context.hpp>
#include <boost/json/value.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantor::fade_overlay {

struct Deps {
  boost::asio::io_context& on_air;   // fade tasks run on it
  PostToMain post_to_main;           // every window call goes through it
  EmitToAll emit_all;                // native-fade-complete
  std::shared_ptr<OverlayWindowFactory> windows;
  std::shared_ptr<FadeClock> clock = nullptr;  // null: the steady clock with timers on `on_air`
};

// The process's overlays. Fade tasks and posted window calls that outlive it do nothing.
class Overlays {
 public:
  struct State;
  explicit Overlays(std::shared_ptr<State> state);
  ~Overlays();
  Overlays(const Overlays&) = delete;
  Overlays& operator=(const Overlays&) = delete;
  const std::shared_ptr<State>& state() const { return state_; }

 private:
  std::shared_ptr<State> state_;
};

std::unique_ptr<Overlays> make_overlays(Deps deps);

using Answer = std::function<void(Result<boost::json::value>)>;

// Replaces the label's overlay by a new opaque black one over the rectangle (physical pixels).
// Returns at once; `answer` is called exactly once: null once the window is shown and registered,
// or the failure. A destroy of the label (or of all) or a newer creation of it that comes while
// the window is being made wins: that window is destroyed, or never made, and the answer is null.
void create_fade_overlay(Overlays& overlays, const std::string& label, std::int32_t x, std::int32_t y,
                         std::uint32_t width, std::uint32_t height, Answer answer);

// Fades the label's overlay, or every overlay for exactly "all", to `target_opacity` over
// `duration_ms`, from `start_opacity` or else from its current opacity; both are clamped to 0..1.
// "No overlay for '{label}'" when a single label has none.
Result<boost::json::value> trigger_native_fade(Overlays& overlays, const std::string& label,
                                               double target_opacity, std::uint64_t duration_ms,
                                               std::optional<double> start_opacity);

// Always null; the windows are destroyed on the main thread later.
Result<boost::json::value> destroy_fade_overlay(Overlays& overlays, const std::string& label);
Result<boost::json::value> destroy_all_fade_overlays(Overlays& overlays);

}  // namespace vantor::fade_overlay
