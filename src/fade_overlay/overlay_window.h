#pragma once
// The overlay windows as the rest of the subsystem sees them: opaque handles and four main-thread
// operations, served by the GTK factory in the program and by fakes in tests. The pure rules that
// every factory shares (alpha byte, physical pixels to toolkit units) live here too.
#include <cstdint>
#include <span>

namespace vantor::fade_overlay {

// Opaque handle of one overlay window. Handles are never reused within a process, so a stale
// handle can never reach a newer window. kNoOverlayWindow means "no window".
using OverlayWindow = std::uint64_t;
inline constexpr OverlayWindow kNoOverlayWindow = 0;

// A rectangle of the screen: top-left corner and size.
struct OverlayRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const OverlayRect&, const OverlayRect&) = default;
};

// Every call is main thread only. Calls with a handle that names no living window do nothing.
class OverlayWindowFactory {
 public:
  virtual ~OverlayWindowFactory() = default;
  // A borderless, black, click-through, never-focused window without a taskbar entry over
  // `physical` (physical pixels), not shown yet. kNoOverlayWindow when it cannot be made.
  virtual OverlayWindow create_overlay_window(const OverlayRect& physical) = 0;
  // The window's constant opacity (0 transparent, 1 opaque black; clamped to 0..1, NaN is 0);
  // neither raises nor shows it, except that an overlay hidden at opacity 0 on a screen without
  // compositing comes back at any opacity above 0.
  virtual void set_opacity(OverlayWindow window, double opacity) = 0;
  // Puts the window above every other window, without focusing it, and shows it.
  virtual void raise_and_show(OverlayWindow window) = 0;
  virtual void destroy(OverlayWindow window) = 0;
};

// The alpha byte of an opacity: clamped to 0..1, times 255, truncated toward zero; NaN gives 0.
std::uint8_t alpha_byte(double opacity);

// A monitor's rectangle in physical pixels and its scale (physical pixels per toolkit unit).
struct MonitorScale {
  OverlayRect physical;
  int scale = 1;
};

// The scale of the monitor that holds the physical point (x, y); the first monitor's when none
// holds it, 1 when there is none.
int scale_at(std::span<const MonitorScale> monitors, std::int32_t x, std::int32_t y);

// Largest side of an X11 window in pixels; a side of 0 is refused by the server too.
inline constexpr std::uint32_t kMaxWindowSide = 32767;

// `physical` in toolkit units at `scale` (>= 1): the corner rounded down, the size rounded up so
// the rectangle stays covered, each side kept within 1..kMaxWindowSide physical pixels.
OverlayRect toolkit_rect(const OverlayRect& physical, int scale);

}  // namespace vantor::fade_overlay
