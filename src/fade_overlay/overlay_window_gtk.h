#pragma once
// Overlay windows as GTK popups (override-redirect X11 windows of WM class VantorFadeOverlay).
#include "fade_overlay/overlay_window.h"

#include <memory>

namespace vantor::fade_overlay {

// How the factory learns whether window opacity is shown. Without compositing an overlay at
// alpha 0 would stay opaque black, so it is hidden there instead and shown again above 0.
enum class Compositing {
  kAskScreen,      // the screen's own answer, read at every call
  kAssumePresent,  // always composited: for tests that read the opacity property at 0
};

// Physical pixels become GTK units by the scale of the monitor at the rectangle's corner. The
// factory must be used on the main thread only; windows it still holds when it goes are left.
std::shared_ptr<OverlayWindowFactory> make_gtk_overlay_window_factory(
    Compositing compositing = Compositing::kAskScreen);

}  // namespace vantor::fade_overlay
