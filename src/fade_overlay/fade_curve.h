#pragma once
// The arithmetic of a fade: clamping, the eased curve and the point of a fade at a time.
#include <cstdint>

namespace vantor::fade_overlay {

// min(1, max(0, opacity)); NaN gives 0.
double clamp_opacity(double opacity);

// Quadratic ease-in-out on 0..1: 2t² in the first half, 1 - (2 - 2t)² / 2 in the second.
double ease_in_out(double t);

struct FadePoint {
  double opacity;
  bool done;  // the duration has run out; `opacity` is then the curve's end, not yet the exact target
};

// Where a fade from `start` to `target` over `duration_seconds` (> 0) stands after
// `elapsed_seconds`: t = elapsed / duration, capped at 1.
FadePoint fade_point(double start, double target, double elapsed_seconds, double duration_seconds);

}  // namespace vantor::fade_overlay
