// The overlays on real X windows, read back through a connection of the test's own.
#include "fade_overlay/fade_overlay.h"
#include "fade_overlay/overlay_window_gtk.h"

#include <gmock/gmock.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace vantor::fade_overlay {
namespace {

using namespace std::chrono_literals;

struct XOverlay {
  Window id;
  int x, y;
  int width, height;
  bool mapped;
  bool override_redirect;
  std::optional<unsigned long> opacity;  // _NET_WM_WINDOW_OPACITY; GTK removes it when opaque
  int input_rectangles;
};

// Every top-level window of WM class VantorFadeOverlay.
std::vector<XOverlay> overlay_windows(Display* x) {
  Window root_return, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<XOverlay> found;
  if (!XQueryTree(x, DefaultRootWindow(x), &root_return, &parent, &children, &count)) return found;
  const Atom opacity_atom = XInternAtom(x, "_NET_WM_WINDOW_OPACITY", False);
  for (unsigned i = 0; i < count; ++i) {
    XClassHint hint{};
    if (!XGetClassHint(x, children[i], &hint)) continue;
    const bool ours = hint.res_class && std::string(hint.res_class) == "VantorFadeOverlay";
    XFree(hint.res_name);
    XFree(hint.res_class);
    if (!ours) continue;

    XWindowAttributes attributes;
    XGetWindowAttributes(x, children[i], &attributes);
    XOverlay overlay{children[i],
                     attributes.x,
                     attributes.y,
                     attributes.width,
                     attributes.height,
                     attributes.map_state == IsViewable,
                     attributes.override_redirect == True,
                     std::nullopt,
                     -1};
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, children[i], opacity_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1) {
      overlay.opacity = *reinterpret_cast<unsigned long*>(data) & 0xffffffffUL;
    }
    if (data) XFree(data);
    int ordering;
    XRectangle* rectangles = XShapeGetRectangles(x, children[i], ShapeInput, &overlay.input_rectangles, &ordering);
    if (rectangles) XFree(rectangles);
    found.push_back(overlay);
  }
  if (children) XFree(children);
  return found;
}

// Fails only the creations it is told to; everything else is the GTK factory's.
class FailingWindows final : public OverlayWindowFactory {
 public:
  explicit FailingWindows(std::shared_ptr<OverlayWindowFactory> real) : real_(std::move(real)) {}
  OverlayWindow create_overlay_window(const OverlayRect& rect) override {
    return fail ? kNoOverlayWindow : real_->create_overlay_window(rect);
  }
  void set_opacity(OverlayWindow window, double opacity) override { real_->set_opacity(window, opacity); }
  void raise_and_show(OverlayWindow window) override { real_->raise_and_show(window); }
  void destroy(OverlayWindow window) override { real_->destroy(window); }
  bool fail = false;

 private:
  std::shared_ptr<OverlayWindowFactory> real_;
};

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

class GtkOverlaysTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) return;
    x_ = XOpenDisplay(nullptr);
  }
  static void TearDownTestSuite() {
    if (x_) XCloseDisplay(x_);
    x_ = nullptr;
  }

  void SetUp() override {
    if (!x_) GTEST_SKIP() << "no X display";
    ticking_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    if (!x_) return;
    if (overlays_) {
      EXPECT_TRUE(destroy_all_fade_overlays(*overlays_));
      flush();
      EXPECT_THAT(overlay_windows(x_), ::testing::IsEmpty()) << "a window was left over";
    }
    work_.reset();
    io_.stop();
    ticking_.join();
  }

  void start(std::shared_ptr<OverlayWindowFactory> windows) {
    // Always queued on the main context, never run on the caller's thread.
    PostToMain post = [](std::function<void()> task) {
      g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)),
                      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
      return true;
    };
    EmitToAll emit = [this](std::string_view, const boost::json::value& payload) {
      std::lock_guard lock(mutex_);
      completed_.emplace_back(payload.as_string());
    };
    overlays_ = make_overlays({io_, std::move(post), std::move(emit), std::move(windows)});
  }

  // Runs the main loop until every posted window call has reached the X server.
  static void flush() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    gdk_display_sync(gdk_display_get_default());
  }

  Result<boost::json::value> create(const std::string& label, int x, int y, unsigned width, unsigned height) {
    std::promise<Result<boost::json::value>> promise;
    auto answer = promise.get_future();
    create_fade_overlay(
        *overlays_, label, x, y, width, height,
        [&promise](Result<boost::json::value> result) { promise.set_value(std::move(result)); });
    while (answer.wait_for(0ms) != std::future_status::ready) {
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    flush();
    return answer.get();
  }

  void fade(const std::string& label, double target, std::uint64_t duration_ms,
            std::optional<double> start = std::nullopt) {
    ASSERT_TRUE(trigger_native_fade(*overlays_, label, target, duration_ms, start));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (!completed_.empty()) break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no native-fade-complete";
      if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    std::lock_guard lock(mutex_);
    EXPECT_THAT(completed_, ::testing::ElementsAre(label));
    completed_.clear();
    flush();
  }

  static XOverlay only_window() {
    const auto windows = overlay_windows(x_);
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? XOverlay{} : windows.front();
  }

  static inline Display* x_ = nullptr;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_ = boost::asio::make_work_guard(io_);
  std::thread ticking_;
  std::mutex mutex_;
  std::vector<std::string> completed_;  // guarded by mutex_
  std::unique_ptr<Overlays> overlays_;
};

TEST_F(GtkOverlaysTest, OneClickThroughOpaqueWindowPerLabel) {
  start(make_gtk_overlay_window_factory());
  ASSERT_TRUE(create("output-0", -200, 30, 640, 360));
  XOverlay window = only_window();
  EXPECT_EQ(window.x, -200);
  EXPECT_EQ(window.y, 30);
  EXPECT_EQ(window.width, 640);
  EXPECT_EQ(window.height, 360);
  EXPECT_TRUE(window.mapped);
  EXPECT_TRUE(window.override_redirect);
  EXPECT_EQ(window.opacity, std::nullopt) << "opaque";
  EXPECT_EQ(window.input_rectangles, 0) << "clicks pass through";

  ASSERT_TRUE(create("output-0", 10, 20, 320, 0));  // again: replaces; a side of 0 becomes 1
  window = only_window();
  EXPECT_EQ(window.x, 10);
  EXPECT_EQ(window.width, 320);
  EXPECT_EQ(window.height, 1);

  ASSERT_TRUE(create("output-1", 400, 0, 100, 100));
  EXPECT_EQ(overlay_windows(x_).size(), 2u);
  ASSERT_TRUE(destroy_fade_overlay(*overlays_, "output-0"));
  flush();
  EXPECT_EQ(only_window().x, 400);
  ASSERT_TRUE(destroy_all_fade_overlays(*overlays_));
  flush();
  EXPECT_THAT(overlay_windows(x_), ::testing::IsEmpty());
}

TEST_F(GtkOverlaysTest, OpacityPropertyMatchesTheTargetTo8Bits) {
  start(make_gtk_overlay_window_factory(Compositing::kAssumePresent));
  ASSERT_TRUE(create("output-0", 0, 0, 200, 100));
  const struct {
    double target;
    std::uint64_t duration_ms;
    std::optional<unsigned long> property;
  } cases[] = {
      {0.5, 0, 0x7f7f7f7fUL}, {0.75, 0, 0xbfbfbfbfUL}, {0.25, 48, 0x3f3f3f3fUL},
      {0, 0, 0UL},            {1, 30, std::nullopt},   {0, 30, 0UL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    fade("output-0", c.target, c.duration_ms);
    const XOverlay window = only_window();
    EXPECT_TRUE(window.mapped) << "composited: stays shown at every opacity";
    EXPECT_EQ(window.opacity, c.property);
  }
}

TEST_F(GtkOverlaysTest, WithoutCompositingAnOverlayAtZeroIsHidden) {
  if (gdk_screen_is_composited(gdk_screen_get_default())) GTEST_SKIP() << "the screen is composited";
  start(make_gtk_overlay_window_factory());
  ASSERT_TRUE(create("output-0", 0, 0, 200, 100));

  fade("output-0", 0, 30);
  EXPECT_FALSE(only_window().mapped) << "opacity 0 must not leave black on screen";
  fade("output-0", 0, 0);  // a fade raises and shows first; at 0 it stays hidden
  EXPECT_FALSE(only_window().mapped);
  fade("output-0", 0.001, 0);  // above 0, though its 8-bit form is 0
  EXPECT_TRUE(only_window().mapped) << "any opacity above 0 covers the output";
  fade("output-0", 0, 0);
  EXPECT_FALSE(only_window().mapped);

  fade("output-0", 0.5, 0);
  XOverlay window = only_window();
  EXPECT_TRUE(window.mapped);
  EXPECT_EQ(window.opacity, 0x7f7f7f7fUL);

  fade("output-0", 1, 0, 0.0);  // hidden at the start, shown again at the target
  window = only_window();
  EXPECT_TRUE(window.mapped);
  EXPECT_EQ(window.opacity, std::nullopt);
}

TEST_F(GtkOverlaysTest, WindowThatCannotBeMadeGivesTheCreationFailure) {
  auto windows = std::make_shared<FailingWindows>(make_gtk_overlay_window_factory());
  start(windows);
  ASSERT_TRUE(create("output-0", 0, 0, 200, 100));
  windows->fail = true;
  const auto answer = create("output-0", 0, 0, 200, 100);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "CreateWindowExW returned NULL");
  EXPECT_THAT(overlay_windows(x_), ::testing::IsEmpty()) << "the old overlay went too";
  EXPECT_EQ(trigger_native_fade(*overlays_, "output-0", 0, 0, std::nullopt).error(), "No overlay for 'output-0'");
}

}  // namespace
}  // namespace vantor::fade_overlay
