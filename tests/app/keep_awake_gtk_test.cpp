#include "app/keep_awake_gtk.h"

// GoogleTest before the X11 headers, whose macros (None, Bool) clash with it.
#include <gtest/gtest.h>

#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace vantor::app;

namespace {

int screen_saver_state(Display* x) {
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  XScreenSaverQueryInfo(x, DefaultRootWindow(x), info);
  int state = info->state;
  XFree(info);
  return state;
}

}  // namespace

// Without a session manager and without a screen saver service (as under Xvfb) the X server's own
// switch keeps the display awake; requests are not counted. The server's saver runs on whole
// seconds, so the test gives it a one-second timeout and waits past it.
TEST(GtkKeepAwake, FallsBackToTheX11ScreenSaverSwitch) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantor-test-bus", 1);
  gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  Display* x = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(x, &timeout, &interval, &blanking, &exposures);
  XSetScreenSaver(x, 1, 0, DontPreferBlanking, AllowExposures);
  XResetScreenSaver(x);
  auto after_timeout = [x] {
    XSync(x, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    return screen_saver_state(x);
  };

  auto keep_awake = make_gtk_keep_awake(nullptr);
  keep_awake->set(true);
  keep_awake->set(true);
  EXPECT_EQ(after_timeout(), ScreenSaverOff);
  keep_awake->set(false);
  EXPECT_EQ(after_timeout(), ScreenSaverOn) << "one release undoes two awake requests";

  XForceScreenSaver(x, ScreenSaverReset);
  XSetScreenSaver(x, timeout, interval, blanking, exposures);
  XSync(x, False);
}
