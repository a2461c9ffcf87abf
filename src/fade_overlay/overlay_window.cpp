#include "fade_overlay/overlay_window.h"

#include <algorithm>
#include <cmath>

namespace vantor::fade_overlay {

std::uint8_t alpha_byte(double opacity) {
  if (std::isnan(opacity)) return 0;
  const double scaled = std::clamp(std::clamp(opacity, 0.0, 1.0) * 255.0, 0.0, 255.0);
  return static_cast<std::uint8_t>(scaled);
}

namespace {

bool holds(const OverlayRect& rect, std::int64_t x, std::int64_t y) {
  return x >= rect.x && y >= rect.y && x < std::int64_t{rect.x} + rect.width &&
         y < std::int64_t{rect.y} + rect.height;
}

std::int32_t floor_div(std::int32_t value, int divisor) {
  const std::int32_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

std::uint32_t toolkit_side(std::uint32_t physical, int scale) {
  const std::uint64_t up = (std::uint64_t{physical} + static_cast<std::uint64_t>(scale) - 1) / scale;
  const std::uint64_t most = std::max<std::uint64_t>(1, kMaxWindowSide / scale);
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(up, 1, most));
}

}  // namespace

int scale_at(std::span<const MonitorScale> monitors, std::int32_t x, std::int32_t y) {
  for (const auto& monitor : monitors) {
    if (holds(monitor.physical, x, y)) return std::max(1, monitor.scale);
  }
  return monitors.empty() ? 1 : std::max(1, monitors.front().scale);
}

OverlayRect toolkit_rect(const OverlayRect& physical, int scale) {
  scale = std::max(1, scale);
  return {floor_div(physical.x, scale), floor_div(physical.y, scale), toolkit_side(physical.width, scale),
          toolkit_side(physical.height, scale)};
}

}  // namespace vantor::fade_overlay
