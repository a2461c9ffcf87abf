// A session manager on the session bus, for the end-to-end keep-awake tests: it owns
// org.gnome.SessionManager and serves Inhibit and Uninhibit. "answer": each call is answered and
// written to the standard output ("Inhibit <app id> <window> <flags>", "Uninhibit <cookie>").
// "stall": an Inhibit is never answered, as by a session manager that hangs. "ready" is written
// once the name is owned.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr guint32 kCookie = 7;
bool stall = false;

const char* kInterface = R"(<node>
  <interface name="org.gnome.SessionManager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="u" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="Uninhibit"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* args,
             GDBusMethodInvocation* invocation, gpointer) {
  if (std::strcmp(method, "Inhibit") == 0) {
    const char* app_id = nullptr;
    const char* reason = nullptr;
    guint32 window = 0, flags = 0;
    g_variant_get(args, "(&su&su)", &app_id, &window, &reason, &flags);
    std::printf("Inhibit %s %u %u\n", app_id, window, flags);
    std::fflush(stdout);
    if (stall) {
      g_object_ref(invocation);  // held, never answered
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", kCookie));
    return;
  }
  guint32 cookie = 0;
  g_variant_get(args, "(u)", &cookie);
  std::printf("Uninhibit %u\n", cookie);
  std::fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

void on_bus(GDBusConnection* bus, const char*, gpointer) {
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  g_dbus_connection_register_object(bus, "/org/gnome/SessionManager", node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  g_dbus_node_info_unref(node);
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_lost(GDBusConnection*, const char*, gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main(int argc, char** argv) {
  stall = argc > 1 && std::strcmp(argv[1], "stall") == 0;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.gnome.SessionManager", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_lost, loop, nullptr);
  g_main_loop_run(loop);
  return 1;
}
