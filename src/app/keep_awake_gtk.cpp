#include "app/keep_awake_gtk.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>

#include <iostream>
#include <string>

namespace vantor::app {

namespace {

constexpr const char* kReason = "Live show in progress";

// What holds the machine awake, and how to let it go.
enum class Hold { kNone, kSession, kScreenSaverService, kX11 };

// The session manager's inhibit flags: idle (8) and suspend (4).
constexpr guint32 kSessionIdleAndSuspend = 8 | 4;
// How long a service may take to answer before the next way is tried.
constexpr int kServiceTimeoutMs = 2000;

// A bus service that inhibits: its name (also its interface's), its object, and the method that
// gives a cookie back.
struct InhibitService {
  const char* name;
  const char* object;
  const char* uninhibit;
};
constexpr InhibitService kSessionManager{"org.gnome.SessionManager", "/org/gnome/SessionManager",
                                         "Uninhibit"};
constexpr InhibitService kScreenSaverService{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                             "UnInhibit"};

class DesktopKeepAwakeBackend final : public KeepAwakeBackend {
 public:
  // `application_id` empty: no session manager. `x_display` empty: no X11 switch.
  DesktopKeepAwakeBackend(std::string application_id, std::string x_display)
      : application_id_(std::move(application_id)), x_display_name_(std::move(x_display)) {}
  ~DesktopKeepAwakeBackend() override {
    if (bus_ != nullptr) g_object_unref(bus_);
  }

  bool acquire() override {
    std::string session_error = "no session manager";
    if (!application_id_.empty() &&
        inhibit(kSessionManager,
                g_variant_new("(susu)", application_id_.c_str(), 0u, kReason, kSessionIdleAndSuspend),
                session_error))
      return held(Hold::kSession);
    std::string service_error;
    if (inhibit(kScreenSaverService, g_variant_new("(ss)", "Vantor", kReason), service_error))
      return held(Hold::kScreenSaverService);
    std::string x11_error;
    if (suspend_x11(x11_error)) return held(Hold::kX11);
    std::cerr << "[keep_awake] cannot keep the machine awake: " << session_error << "; " << service_error
              << "; " << x11_error << "\n";
    return false;
  }

  void release() override {
    switch (hold_) {
      case Hold::kSession:
        uninhibit(kSessionManager);
        break;
      case Hold::kScreenSaverService:
        uninhibit(kScreenSaverService);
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

  // Calls `Inhibit` of `service` (never started for it) and keeps the cookie it answers.
  bool inhibit(const InhibitService& service, GVariant* args, std::string& error) {
    g_variant_ref_sink(args);
    GError* gerror = nullptr;
    if (bus_ == nullptr) bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &gerror);
    GVariant* reply = bus_ == nullptr ? nullptr
                                      : g_dbus_connection_call_sync(
                                            bus_, service.name, service.object, service.name, "Inhibit", args,
                                            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                            kServiceTimeoutMs, nullptr, &gerror);
    g_variant_unref(args);
    if (reply == nullptr) {
      error = std::string(service.name) + ": " + (gerror ? gerror->message : "no answer");
      if (gerror) g_error_free(gerror);
      return false;
    }
    g_variant_get(reply, "(u)", &cookie_);
    g_variant_unref(reply);
    return true;
  }

  void uninhibit(const InhibitService& service) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, service.name, service.object, service.name, service.uninhibit, g_variant_new("(u)", cookie_),
        nullptr, G_DBUS_CALL_FLAGS_NONE, kServiceTimeoutMs, nullptr, nullptr);
    if (reply != nullptr) g_variant_unref(reply);
  }

  // On a connection of the lane's own (an Xlib connection is used by one thread), open while the
  // switch holds: the server ends a client's suspension with its connection.
  bool suspend_x11(std::string& error) {
    if (x_display_name_.empty()) {
      error = "no X11 display";
      return false;
    }
    Display* x = XOpenDisplay(x_display_name_.c_str());
    if (x == nullptr) {
      error = "cannot connect to the X server " + x_display_name_;
      return false;
    }
    int event_base = 0, error_base = 0;
    bool saver = XScreenSaverQueryExtension(x, &event_base, &error_base);
    bool dpms = DPMSQueryExtension(x, &event_base, &error_base) && DPMSCapable(x);
    if (!saver && !dpms) {
      XCloseDisplay(x);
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
    XCloseDisplay(x_display_);
    x_display_ = nullptr;
  }

  const std::string application_id_;
  const std::string x_display_name_;
  Hold hold_ = Hold::kNone;
  guint cookie_ = 0;                // session manager or screen saver service cookie
  GDBusConnection* bus_ = nullptr;  // the session bus, once asked
  Display* x_display_ = nullptr;    // while the X11 switch holds
  bool x_saver_ = false;
  bool x_dpms_was_on_ = false;
};

}  // namespace

std::unique_ptr<KeepAwake> make_gtk_keep_awake(void* gtk_application) {
  const char* id =
      gtk_application == nullptr ? nullptr : g_application_get_application_id(G_APPLICATION(gtk_application));
  GdkDisplay* display = gdk_display_get_default();
  const bool x11 = display != nullptr && GDK_IS_X11_DISPLAY(display);
  return std::make_unique<KeepAwakeLane>(
      std::make_unique<DesktopKeepAwakeBackend>(id ? id : "", x11 ? gdk_display_get_name(display) : ""));
}

}  // namespace vantor::app
