// The two capabilities of the program's pages: the operator window `main` and the output windows
// `output-<n>`. Output windows get the core modules' default sets only, and none of the program's
// own commands; `main` also gets the
// dialogs, the three file commands, the opener, process control, the updater and the commands that
// create and place the output windows.
#include <initializer_list>

#include "config/access_list.h"

namespace vantor::config {

namespace {

void add(std::vector<CommandGrant>& out, std::string_view module,
         std::initializer_list<std::string_view> commands) {
  for (auto command : commands)
    out.push_back({"plugin:" + std::string(module) + "|" + std::string(command), std::nullopt});
}

// The default permission sets of the shell's core modules: queries, listeners, events, menus and
// tray icons, paths, and the title bar's maximize toggle; plus closing and destroying a window.
std::vector<CommandGrant> core_defaults() {
  std::vector<CommandGrant> out;
  add(out, "app",
      {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener",
       "remove_listener"});
  add(out, "event", {"emit", "emit_to", "listen", "unlisten"});
  add(out, "image", {"new", "from_bytes", "from_path", "rgba", "size"});
  add(out, "menu",
      {"new",
       "append",
       "prepend",
       "insert",
       "remove",
       "remove_at",
       "items",
       "get",
       "popup",
       "create_default",
       "set_as_app_menu",
       "set_as_window_menu",
       "text",
       "set_text",
       "is_enabled",
       "set_enabled",
       "set_accelerator",
       "set_as_windows_menu_for_nsapp",
       "set_as_help_menu_for_nsapp",
       "is_checked",
       "set_checked",
       "set_icon"});
  add(out, "tray",
      {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
       "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"});
  add(out, "path",
      {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"});
  add(out, "resources", {"close"});
  add(out, "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
  add(out, "window", {"get_all_windows",    "scale_factor",
                      "inner_position",     "outer_position",
                      "inner_size",         "outer_size",
                      "is_fullscreen",      "is_minimized",
                      "is_maximized",       "is_focused",
                      "is_decorated",       "is_resizable",
                      "is_maximizable",     "is_minimizable",
                      "is_closable",        "is_visible",
                      "is_enabled",         "title",
                      "current_monitor",    "primary_monitor",
                      "monitor_from_point", "available_monitors",
                      "cursor_position",    "theme",
                      "is_always_on_top",   "internal_toggle_maximize"});
  add(out, "window", {"close", "destroy"});
  // Granted again by name; the resolved list keeps one grant.
  add(out, "event", {"emit", "emit_to", "listen"});
  return out;
}

Capability operator_window() {
  Capability c{"operator-window", {"main"}, core_defaults(), {}};
  add(c.commands, "dialog", {"ask", "confirm", "message", "open", "save"});
  for (auto command : {"exists", "read_text_file", "write_text_file", "exists_many"})
    c.commands.push_back({"plugin:fs|" + std::string(command), Scope{{"**"}, {}}});
  add(c.commands, "opener", {"open_url", "reveal_item_in_dir"});
  c.module_scopes["opener"] = Scope{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
  add(c.commands, "process", {"exit", "restart"});
  add(c.commands, "updater", {"check", "download", "download_and_install", "install"});
  add(c.commands, "webview", {"create_webview_window"});
  add(c.commands, "window",
      {"create", "set_always_on_top", "set_decorations", "set_focus", "set_fullscreen", "set_position",
       "set_size", "available_monitors", "current_monitor"});
  return c;
}

// The output page reaches the shell through `listen` and `emit` only, and calls none of the
// program's own commands: they are closed to the output windows.
Capability output_windows() { return {"output-windows", {"output-*"}, core_defaults(), {}, false}; }

}  // namespace

std::vector<Capability> program_capabilities() { return {operator_window(), output_windows()}; }

}  // namespace vantor::config
