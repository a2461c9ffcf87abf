#include "fade_overlay/fade_curve.h"

#include <algorithm>

namespace vantor::fade_overlay {

double clamp_opacity(double opacity) { return std::min(1.0, std::max(0.0, opacity)); }

double ease_in_out(double t) {
  if (t < 0.5) return (t + t) * t;
  const double rest = 2.0 - (t + t);
  return rest * rest * -0.5 + 1.0;
}

FadePoint fade_point(double start, double target, double elapsed_seconds, double duration_seconds) {
  double t = elapsed_seconds / duration_seconds;
  const bool done = !(t < 1.0);
  if (done) t = 1.0;
  return {(target - start) * ease_in_out(t) + start, done};
}

}  // namespace vantor::fade_overlay
