// The shell's module commands as the pages call them ("plugin:<module>|<command>"), after the
// access list has admitted the call for the calling window.
#include "common/json_text.h"
#include "shell/fs_module.h"
#include "shell/shell_internal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <optional>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace vantor::shell {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// ---- monitors, in physical pixels ----

object monitor_json(GdkMonitor* monitor) {
  GdkRectangle g, w;
  gdk_monitor_get_geometry(monitor, &g);
  gdk_monitor_get_workarea(monitor, &w);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return object{
      {"name", model ? value(model) : value(nullptr)},
      {"scaleFactor", static_cast<double>(scale)},
      {"position", object{{"x", g.x * scale}, {"y", g.y * scale}}},
      {"size", object{{"width", g.width * scale}, {"height", g.height * scale}}},
      {"workArea", object{{"position", object{{"x", w.x * scale}, {"y", w.y * scale}}},
                          {"size", object{{"width", w.width * scale}, {"height", w.height * scale}}}}},
  };
}

// The monitor whose physical rectangle holds the physical point, else the primary one.
GdkMonitor* monitor_at_physical(int x, int y, int* index = nullptr) {
  GdkDisplay* display = gdk_display_get_default();
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g;
    gdk_monitor_get_geometry(m, &g);
    int s = gdk_monitor_get_scale_factor(m);
    if (x >= g.x * s && x < (g.x + g.width) * s && y >= g.y * s && y < (g.y + g.height) * s) {
      if (index) *index = i;
      return m;
    }
  }
  if (index) *index = 0;
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  return primary ? primary : (count > 0 ? gdk_display_get_monitor(display, 0) : nullptr);
}

int scale_at(int x, int y) {
  GdkMonitor* m = monitor_at_physical(x, y);
  return m ? gdk_monitor_get_scale_factor(m) : 1;
}

// ---- dialogs ----

struct DialogRequest {
  ShellImpl* shell;
  Reply reply;
  std::string kind;      // open, save, message, ask, confirm
  bool multiple = false;
  std::string save_extension;  // added to a saved name without one
};

std::vector<std::string> filter_extensions(const value& options) {
  std::vector<std::string> all;
  if (const auto* filters = arg(options, "filters"); filters && filters->is_array()) {
    for (const auto& f : filters->as_array())
      if (const auto* exts = arg(f, "extensions"); exts && exts->is_array())
        for (const auto& e : exts->as_array())
          if (e.is_string()) all.emplace_back(e.as_string());
  }
  return all;
}

void add_filters(GtkFileChooser* chooser, const value& options) {
  const auto* filters = arg(options, "filters");
  if (!filters || !filters->is_array()) return;
  for (const auto& f : filters->as_array()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, arg_string(f, "name").c_str());
    if (const auto* exts = arg(f, "extensions"); exts && exts->is_array()) {
      for (const auto& e : exts->as_array()) {
        if (!e.is_string()) continue;
        // Case-insensitive: every letter matches either case.
        std::string pattern = "*.";
        for (char c : std::string(e.as_string())) {
          if (std::isalpha(static_cast<unsigned char>(c))) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            pattern += ']';
          } else {
            pattern += c;
          }
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void answer_scripted(ShellImpl& shell, const std::string& kind, Reply reply) {
  auto answer = shell.scripted_dialogs()->next();
  if (!answer) {
    std::cerr << "[dialog] no scripted answer left for a " << kind << " dialog; answering as cancelled\n";
    reply(kind == "ask" || kind == "confirm" ? value(false) : value(nullptr));
    return;
  }
  if (kind == "message") reply(value(nullptr));
  else if (kind == "ask" || kind == "confirm") reply(value(answer->is_bool() && answer->as_bool()));
  else reply(*answer);
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  value result = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (request->multiple) {
      array paths;
      GSList* files = gtk_file_chooser_get_filenames(chooser);
      for (GSList* f = files; f; f = f->next) {
        paths.emplace_back(static_cast<char*>(f->data));
        g_free(f->data);
      }
      g_slist_free(files);
      result = paths;
    } else if (gchar* file = gtk_file_chooser_get_filename(chooser)) {
      std::string path = file;
      g_free(file);
      if (request->kind == "save" && !request->save_extension.empty()) {
        auto slash = path.rfind('/');
        std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (name.find('.') == std::string::npos) path += "." + request->save_extension;
      }
      if (request->kind == "save" && access(path.c_str(), F_OK) == 0) {
        GtkWidget* ask = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO,
                                                "A file named \"%s\" already exists. Do you want to replace it?",
                                                path.c_str());
        bool replace = gtk_dialog_run(GTK_DIALOG(ask)) == GTK_RESPONSE_YES;
        gtk_widget_destroy(ask);
        if (!replace) path.clear();
      }
      if (!path.empty()) result = value(path);
    }
  }
  request->reply(result);
  g_object_unref(dialog);
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<DialogRequest> request(static_cast<DialogRequest*>(data));
  if (request->kind == "message") request->reply(value(nullptr));
  else request->reply(value(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES));
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void run_dialog(ShellImpl& shell, WebWindow& caller, std::string_view command, const value& args, Reply reply) {
  std::string kind(command);
  if (shell.scripted_dialogs()) {
    answer_scripted(shell, kind, std::move(reply));
    return;
  }
  value options = arg(args, "options") ? *arg(args, "options") : value(object{});
  auto* request = new DialogRequest{&shell, std::move(reply), kind, false, {}};
  if (kind == "open" || kind == "save") {
    bool save = kind == "save";
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        arg_string(options, "title", save ? "Save" : "Open").c_str(), caller.window,
        save ? GTK_FILE_CHOOSER_ACTION_SAVE
             : (arg_bool(options, "directory").value_or(false) ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                              : GTK_FILE_CHOOSER_ACTION_OPEN),
        nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    request->multiple = !save && arg_bool(options, "multiple").value_or(false);
    gtk_file_chooser_set_select_multiple(chooser, request->multiple);
    add_filters(chooser, options);
    if (save) {
      auto exts = filter_extensions(options);
      if (!exts.empty()) request->save_extension = exts.front();
      std::string default_path = arg_string(options, "defaultPath");
      if (!default_path.empty()) {
        if (default_path.find('/') == std::string::npos) gtk_file_chooser_set_current_name(chooser, default_path.c_str());
        else gtk_file_chooser_set_filename(chooser, default_path.c_str());
      }
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), request);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    return;
  }
  std::string kind_name = arg_string(options, "kind", "info");
  GtkMessageType type = kind_name == "error" ? GTK_MESSAGE_ERROR
                        : kind_name == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "message" ? GTK_MESSAGE_INFO
                                            : GTK_MESSAGE_QUESTION;
  GtkButtonsType buttons = kind == "message" ? GTK_BUTTONS_OK : kind == "ask" ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK_CANCEL;
  GtkWidget* dialog = gtk_message_dialog_new(caller.window, GTK_DIALOG_MODAL, type, buttons, "%s",
                                             arg_string(args, "message").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), arg_string(options, "title", "Vantor").c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), request);
  gtk_widget_show_all(dialog);
}

// ---- windows ----

Result<value> create_webview_window(ShellImpl& shell, const value& args) {
  std::string label = arg_string(args, "label");
  if (label.empty()) return fail("invalid args `label` for command `create_webview_window`: missing label");
  value options = arg(args, "options") ? *arg(args, "options") : value(object{});
  auto created = shell.create_web_window(label, arg_string(options, "url", "index.html"), arg_string(options, "title", "Vantor"));
  if (!created) {
    shell.emit_all("vantor://create-failed/" + label, value(created.error()));
    return fail(created.error());
  }
  WebWindow& w = **created;
  int x = static_cast<int>(arg_number(options, "x").value_or(0));
  int y = static_cast<int>(arg_number(options, "y").value_or(0));
  int monitor_index = 0;
  GdkMonitor* monitor = monitor_at_physical(x, y, &monitor_index);
  int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  if (arg(options, "x") && arg(options, "y")) gtk_window_move(w.window, x / scale, y / scale);
  if (auto width = arg_number(options, "width"), height = arg_number(options, "height"); width && height) {
    gtk_window_set_default_size(w.window, std::max(1, static_cast<int>(*width) / scale),
                                std::max(1, static_cast<int>(*height) / scale));
  }
  gtk_window_set_decorated(w.window, arg_bool(options, "decorations").value_or(true));
  gtk_window_set_keep_above(w.window, arg_bool(options, "alwaysOnTop").value_or(false));
  if (!arg_bool(options, "focus").value_or(true)) gtk_window_set_focus_on_map(w.window, FALSE);
  gtk_widget_show_all(GTK_WIDGET(w.window));
  if (arg_bool(options, "fullscreen").value_or(false)) {
    gtk_window_fullscreen_on_monitor(w.window, gdk_screen_get_default(), monitor_index);
  }
  shell.emit_all("vantor://created/" + label, object{});
  return value(nullptr);
}

// The commands on one window, named by its `label` argument (the caller's window by default).
using WindowOp = Result<value> (*)(ShellImpl& shell, WebWindow& window, const value& args);

constexpr std::pair<std::string_view, WindowOp> kWindowOps[] = {
    {"current_monitor",
     [](ShellImpl&, WebWindow& w, const value&) -> Result<value> {
       GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
       GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk) : nullptr;
       return m ? value(monitor_json(m)) : value(nullptr);
     }},
    {"close",
     [](ShellImpl& shell, WebWindow& w, const value&) -> Result<value> {
       shell.request_close(w);
       return value(nullptr);
     }},
    {"destroy",
     [](ShellImpl& shell, WebWindow& w, const value&) -> Result<value> {
       shell.post_to_main([&shell, label = w.label] { shell.destroy_window(label); });
       return value(nullptr);
     }},
    {"set_focus",
     [](ShellImpl& shell, WebWindow& w, const value&) -> Result<value> {
       shell.focus_window(w.label);
       return value(nullptr);
     }},
    {"set_position",
     [](ShellImpl&, WebWindow& w, const value& args) -> Result<value> {
       int x = static_cast<int>(arg_number(args, "x").value_or(0)), y = static_cast<int>(arg_number(args, "y").value_or(0));
       int s = scale_at(x, y);
       gtk_window_move(w.window, x / s, y / s);
       return value(nullptr);
     }},
    {"set_size",
     [](ShellImpl&, WebWindow& w, const value& args) -> Result<value> {
       int s = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
       gtk_window_resize(w.window, std::max(1, static_cast<int>(arg_number(args, "width").value_or(1)) / s),
                         std::max(1, static_cast<int>(arg_number(args, "height").value_or(1)) / s));
       return value(nullptr);
     }},
    {"set_fullscreen",
     [](ShellImpl&, WebWindow& w, const value& args) -> Result<value> {
       if (arg_bool(args, "value").value_or(false)) gtk_window_fullscreen(w.window);
       else gtk_window_unfullscreen(w.window);
       return value(nullptr);
     }},
    {"set_always_on_top",
     [](ShellImpl&, WebWindow& w, const value& args) -> Result<value> {
       gtk_window_set_keep_above(w.window, arg_bool(args, "value").value_or(false));
       return value(nullptr);
     }},
    {"set_decorations",
     [](ShellImpl&, WebWindow& w, const value& args) -> Result<value> {
       gtk_window_set_decorated(w.window, arg_bool(args, "value").value_or(true));
       return value(nullptr);
     }},
};

// Nothing: a window command this shell does not have.
std::optional<Result<value>> window_command(ShellImpl& shell, WebWindow& caller, std::string_view command,
                                            const value& args) {
  if (command == "available_monitors") {
    array list;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return value(list);
  }
  if (command == "get_all_windows") {
    array labels;
    for (const auto& w : shell.windows()) labels.emplace_back(w->label);
    return value(labels);
  }
  auto op = std::find_if(std::begin(kWindowOps), std::end(kWindowOps), [&](const auto& e) { return e.first == command; });
  if (op == std::end(kWindowOps)) return std::nullopt;
  std::string label = arg_string(args, "label", caller.label);
  WebWindow* w = shell.find_window(label);
  if (!w) return fail("window not found: " + label);
  return op->second(shell, *w, args);
}

// ---- the system's handlers ----

Result<value> open_url(ShellImpl& shell, const value& args) {
  std::string url = arg_string(args, "url");
  if (shell.config().check_open_url) {
    if (auto verdict = shell.config().check_open_url(url); !verdict) return fail(verdict.error());
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "cannot open";
    g_clear_error(&error);
    return fail(text);
  }
  return value(nullptr);
}

Result<value> reveal_item(const value& args) {
  std::string path = arg_string(args, "path");
  gchar* folder = g_path_get_dirname(path.c_str());
  gchar* uri = g_filename_to_uri(folder, nullptr, nullptr);
  g_free(folder);
  if (!uri) return fail("cannot reveal " + path);
  GError* error = nullptr;
  bool ok = g_app_info_launch_default_for_uri(uri, nullptr, &error);
  g_free(uri);
  if (!ok) {
    std::string text = error ? error->message : "cannot reveal";
    g_clear_error(&error);
    return fail(text);
  }
  return value(nullptr);
}

}  // namespace

bool ShellImpl::handle_module_command(WebWindow& caller, std::string_view module, std::string_view command,
                                      const boost::json::value& args, Reply reply) {
  if (module == "event") {
    std::string event = arg_string(args, "event");
    if (command == "listen") {
      caller.listened.insert(event);
      reply(value(nullptr));
    } else if (command == "unlisten") {
      if (auto it = caller.listened.find(event); it != caller.listened.end()) caller.listened.erase(it);
      reply(value(nullptr));
    } else if (command == "emit") {
      emit_all(event, arg(args, "payload") ? *arg(args, "payload") : value(object{}));
      reply(value(nullptr));
    } else if (command == "emit_to") {
      emit_to(arg_string(args, "target"), event, arg(args, "payload") ? *arg(args, "payload") : value(object{}));
      reply(value(nullptr));
    } else {
      return false;
    }
    return true;
  }
  if (module == "webview" && command == "create_webview_window") {
    reply(create_webview_window(*this, args));
    return true;
  }
  if (module == "window") {
    auto answer = window_command(*this, caller, command, args);
    if (!answer) return false;
    reply(std::move(*answer));
    return true;
  }
  if (module == "dialog" && (command == "open" || command == "save" || command == "message" || command == "ask" ||
                             command == "confirm")) {
    run_dialog(*this, caller, command, args, std::move(reply));
    return true;
  }
  if (module == "fs") {
    std::string path = arg_string(args, "path");
    if (command == "exists") {
      auto r = fs_exists(path);
      reply(r ? Result<value>(value(*r)) : fail(r.error()));
    } else if (command == "read_text_file") {
      auto r = fs_read_text_file(path);
      reply(r ? Result<value>(value(*r)) : fail(r.error()));
    } else if (command == "write_text_file") {
      auto r = fs_write_text_file(path, arg_string(args, "contents"));
      reply(r ? Result<value>(value(nullptr)) : fail(r.error()));
    } else {
      return false;
    }
    return true;
  }
  if (module == "opener") {
    if (command == "open_url") reply(open_url(*this, args));
    else if (command == "reveal_item_in_dir") reply(reveal_item(args));
    else return false;
    return true;
  }
  if (module == "process") {
    if (command == "exit") {
      int code = static_cast<int>(arg_number(args, "code").value_or(0));
      reply(value(nullptr));
      post_to_main([this, code] { quit(code); });
      return true;
    }
    if (command == "restart") {
      reply(value(nullptr));
      // The new program runs in place of this one. The single-instance name is given up first, and
      // synchronously: were the bus still to see it held, the new program would hand itself over
      // to this one, which is about to be gone.
      post_to_main([this] {
        if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app()))) {
          GVariant* released = g_dbus_connection_call_sync(
              bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
              g_variant_new("(s)", config().app_id.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
          if (released) g_variant_unref(released);
          g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        }
        std::vector<char*> argv;
        for (auto& word : restart_argv_) argv.push_back(word.data());
        argv.push_back(nullptr);
        execv(program_path_.c_str(), argv.data());
        std::cerr << "[process] restart failed: " << std::strerror(errno) << "\n";
      });
      return true;
    }
    return false;
  }
  if (module == "updater" && hooks_.updater) {
    // Progress comes from the updater's threads, possibly after the shell has gone.
    auto progress = [emit = targeted_emitter(), label = caller.label, channel = arg_string(args, "channel")](
                        const value& event) { emit(label, channel, event); };
    return hooks_.updater(command, args, std::move(reply), progress);
  }
  return false;
}

}  // namespace vantor::shell
