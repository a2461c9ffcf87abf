#pragma once
// The process's overlays by label: each label's window, its last stored opacity and the
// generation of its current fade. Safe from any thread; every operation holds the one lock for a
// single map step and never calls out while holding it.
#include "fade_overlay/overlay_window.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::fade_overlay {

struct FadeStart {
  OverlayWindow window;
  std::uint64_t generation;
};

class OverlayRegistry {
 public:
  // The label's entry becomes (window, opacity 1, no current fade), replacing what it held; an
  // old window is forgotten, not destroyed.
  void register_overlay(std::string_view label, OverlayWindow window);
  // Removes the label's entry and gives its window; nothing when the label is not registered.
  std::optional<OverlayWindow> unregister_overlay(std::string_view label);
  // Empties the registry and gives every window it held.
  std::vector<OverlayWindow> take_all_overlays();
  std::vector<std::string> overlay_labels() const;

  // Starts a fade: the entry's generation becomes a value that no fade of this process has had
  // before, so a fade of a replaced overlay can never pass for a fade of the new one.
  std::optional<FadeStart> begin_overlay_fade(std::string_view label);
  std::optional<double> overlay_opacity(std::string_view label) const;
  // True while `generation` is the label's current fade. Neither allocates nor copies the label.
  bool is_current_fade(std::string_view label, std::uint64_t generation) const;
  // Stores `opacity` unchanged (no clamping) only while `generation` is the label's current fade,
  // so a fade that a newer one has overtaken cannot overwrite the newer one's value.
  void set_overlay_opacity(std::string_view label, std::uint64_t generation, double opacity);

 private:
  struct Entry {
    OverlayWindow window;
    double opacity;
    std::uint64_t generation;  // 0: no fade since registration
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;  // guarded by mutex_
  std::uint64_t last_generation_ = 0;                   // guarded by mutex_
};

}  // namespace vantor::fade_overlay
