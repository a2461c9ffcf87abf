#pragma once
// Overlay windows that exist only as numbers, for tests that need overlays but no display.
#include "fade_overlay/overlay_window.h"

namespace vantor::app::testing {

struct NumberedOverlayWindows final : fade_overlay::OverlayWindowFactory {
  fade_overlay::OverlayWindow next = 1;
  fade_overlay::OverlayWindow create_overlay_window(const fade_overlay::OverlayRect&) override {
    return next++;
  }
  void set_opacity(fade_overlay::OverlayWindow, double) override {}
  void raise_and_show(fade_overlay::OverlayWindow) override {}
  void destroy(fade_overlay::OverlayWindow) override {}
};

}  // namespace vantor::app::testing
