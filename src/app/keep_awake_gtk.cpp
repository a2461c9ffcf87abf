#include "app/keep_awake_gtk.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

#include <iostream>
#include <string>

namespace vantor::app {

namespace {

constexpr const char* kReason = "Live show in progress";

// What holds the machine awake, and how to let it go.
enum class Hold { kNone, kSession, kScreenSaverService, kX11 };

class GtkKeepAwakeBackend final : public KeepAwakeBackend {
 public:
  explicit GtkKeepAwakeBackend(GtkApplication* app) : app_(app) {}

  bool acquire() override {
    if (app_ != nullptr) {
      cookie_ = gtk_application_inhibit(app_, nullptr,
                                        static_cast<GtkApplicationInhibitFlags>(
                                            GTK_APPLICATION_INHIBIT_IDLE | GTK_APPLICATION_INHIBIT_SUSPEND),
                                        kReason);
      if (cookie_ != 0) return held(Hold::kSession);
    }
    std::string service_error;
    if (inhibit_screen_saver_service(service_error)) return held(Hold::kScreenSaverService);
    std::string x11_error;
    if (suspend_x11(x11_error)) return held(Hold::kX11);
    std::cerr << "[keep_awake] cannot keep the machine awake: no session inhibitor; " << service_error << "; "
              << x11_error << "\n";
    return false;
  }

  void release() override {
    switch (hold_) {
      case Hold::kSession:
        gtk_application_uninhibit(app_, cookie_);
        break;
      case Hold::kScreenSaverService:
        uninhibit_screen_saver_service();
        break;
      case Hold::kX11:
        resume_x11();
        break;
      case Hold::kNone:
        break;
    }
    hold_ = Hold::kNone;
  }

 private:
  bool held(Hold hold) {
    hold_ = hold;
    return true;
  }

  bool inhibit_screen_saver_service(std::string& error) {
    GError* gerror = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
    if (bus == nullptr) return dbus_failed(gerror, error);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
        "Inhibit", g_variant_new("(ss)", "Vantor", kReason), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, nullptr, &gerror);
    if (reply == nullptr) {
      g_object_unref(bus);
      return dbus_failed(gerror, error);
    }
    g_variant_get(reply, "(u)", &cookie_);
    g_variant_unref(reply);
    bus_ = bus;
    return true;
  }

  void uninhibit_screen_saver_service() {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver",
        "UnInhibit", g_variant_new("(u)", cookie_), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
    g_object_unref(bus_);
    bus_ = nullptr;
  }

  static bool dbus_failed(GError* gerror, std::string& error) {
    error = std::string("screen saver service: ") + (gerror ? gerror->message : "no answer");
    if (gerror) g_error_free(gerror);
    return false;
  }

  bool suspend_x11(std::string& error) {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
      error = "no X11 display";
      return false;
    }
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    int event_base = 0, error_base = 0;
    bool saver = XScreenSaverQueryExtension(x, &event_base, &error_base);
    bool dpms = DPMSQueryExtension(x, &event_base, &error_base) && DPMSCapable(x);
    if (!saver && !dpms) {
      error = "X server has neither the screen saver nor the DPMS extension";
      return false;
    }
    x_display_ = x;
    if (saver) XScreenSaverSuspend(x, True);
    x_saver_ = saver;
    x_dpms_was_on_ = false;
    if (dpms) {
      CARD16 level = 0;
      BOOL on = False;
      if (DPMSInfo(x, &level, &on) && on) {
        DPMSDisable(x);
        x_dpms_was_on_ = true;
      }
    }
    XFlush(x);
    return true;
  }

  void resume_x11() {
    // Suspensions nest per client: one resume undoes our one suspend.
    if (x_saver_) XScreenSaverSuspend(x_display_, False);
    if (x_dpms_was_on_) DPMSEnable(x_display_);
    XFlush(x_display_);
  }

  GtkApplication* app_;
  Hold hold_ = Hold::kNone;
  guint cookie_ = 0;                // session or screen saver service cookie
  GDBusConnection* bus_ = nullptr;  // held while the service inhibits
  Display* x_display_ = nullptr;
  bool x_saver_ = false;
  bool x_dpms_was_on_ = false;
};

}  // namespace

std::unique_ptr<KeepAwake> make_gtk_keep_awake(void* gtk_application) {
  return std::make_unique<KeepAwakeOnChange>(
      std::make_unique<GtkKeepAwakeBackend>(static_cast<GtkApplication*>(gtk_application)));
}

}  // namespace vantor::app
