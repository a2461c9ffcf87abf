#include "fade_overlay/fade_curve.h"
#include "fade_overlay/overlay_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vantor::fade_overlay {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(FadeCurve, EaseInOutPoints) {
  const struct {
    double t, eased;
  } cases[] = {{0, 0}, {0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ease_in_out(c.t), c.eased) << "t=" << c.t;
}

TEST(FadeCurve, PointFollowsElapsedTimeAndCapsAtTheEnd) {
  // From 1 down to 0.2 over 2 s.
  const struct {
    double elapsed, opacity;
    bool done;
  } cases[] = {{0, 1, false}, {0.5, 1 - 0.8 * 0.125, false}, {1.5, 1 - 0.8 * 0.875, false},
               {2, 0.2, true},  {7, 0.2, true}};
  for (const auto& c : cases) {
    const FadePoint point = fade_point(1, 0.2, c.elapsed, 2);
    EXPECT_NEAR(point.opacity, c.opacity, 1e-12) << "elapsed=" << c.elapsed;
    EXPECT_EQ(point.done, c.done) << "elapsed=" << c.elapsed;
  }
  EXPECT_TRUE(fade_point(0, 1, 0.001, 0.001).done);
}

TEST(FadeCurve, ClampOpacity) {
  const struct {
    double in, out;
  } cases[] = {{1.7, 1}, {-0.3, 0}, {2, 1}, {0.4, 0.4}, {kInf, 1}, {-kInf, 0}, {kNaN, 0}};
  for (const auto& c : cases) EXPECT_EQ(clamp_opacity(c.in), c.out) << c.in;
}

TEST(OverlayAlpha, ByteOfOpacity) {
  const struct {
    double opacity;
    int alpha;
  } cases[] = {{0, 0},     {0.5, 127},  {0.75, 191}, {0.999, 254}, {1, 255},
               {2, 255},   {kInf, 255}, {-1, 0},     {-kInf, 0},   {kNaN, 0}};
  for (const auto& c : cases) EXPECT_EQ(alpha_byte(c.opacity), c.alpha) << c.opacity;
}

TEST(OverlayGeometry, ScaleOfTheMonitorAtTheCorner) {
  const std::vector<MonitorScale> monitors = {{{0, 0, 1920, 1080}, 1}, {{1920, 0, 3840, 2160}, 2},
                                              {{-1280, -200, 1280, 1024}, 1}};
  EXPECT_EQ(scale_at(monitors, 0, 0), 1);
  EXPECT_EQ(scale_at(monitors, 1920, 0), 2);
  EXPECT_EQ(scale_at(monitors, 1919, 1079), 1);
  EXPECT_EQ(scale_at(monitors, -1, -200), 1);
  EXPECT_EQ(scale_at(monitors, 99999, 99999), 1) << "outside every monitor: the first one's";
  EXPECT_EQ(scale_at({}, 5, 5), 1);
}

TEST(OverlayGeometry, PhysicalPixelsToToolkitUnits) {
  const struct {
    OverlayRect physical;
    int scale;
    OverlayRect toolkit;
  } cases[] = {
      {{-1920, 0, 1920, 1080}, 1, {-1920, 0, 1920, 1080}},
      {{3840, 0, 3840, 2160}, 2, {1920, 0, 1920, 1080}},
      {{-3, -1, 5, 3}, 2, {-2, -1, 3, 2}},  // corner rounds down, size up: still covered
      {{0, 0, 0, 0}, 1, {0, 0, 1, 1}},      // X11 refuses a side of 0
      {{0, 0, 4'000'000'000u, 40000}, 1, {0, 0, kMaxWindowSide, kMaxWindowSide}},
      {{0, 0, 4'000'000'000u, 1}, 2, {0, 0, kMaxWindowSide / 2, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toolkit_rect(c.physical, c.scale), c.toolkit)
        << c.physical.x << "," << c.physical.y << " " << c.physical.width << "x" << c.physical.height << " @"
        << c.scale;
  }
}

}  // namespace
}  // namespace vantor::fade_overlay
