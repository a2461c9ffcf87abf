// The shell's module commands as the pages call them ("plugin:<module>|<command>"), after the
// access list has admitted the call for the calling window: one table of commands per module. Each
// command reads all of its arguments strictly before it acts; a refused argument answers the call
// with the reader's text and changes nothing.
#include "common/command_args.h"
#include "common/json_text.h"
#include "common/log_relay.h"
#include "shell/fs_module.h"
#include "shell/shell_internal.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <optional>
#include <span>
#include <unistd.h>

namespace vantor::shell {

namespace {

using boost::json::array;
using boost::json::object;
using boost::json::value;

// What a command answers at once: a value, or nothing when it has taken the reply to answer later.
using Answer = std::optional<value>;

struct ModuleCall {
  ShellImpl& shell;
  WebWindow& caller;
  std::string_view name;  // "plugin:<module>|<command>"
  const CommandArgs& args;
  const ScopeCheck& scope;
  Reply& reply;
};

struct ModuleCommand {
  std::string_view name;
  Result<Answer> (*run)(ModuleCall& call);
};

Result<Answer> done() { return Answer(value(nullptr)); }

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

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::optional<std::string> title;
  bool directory = false, multiple = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  std::string kind = "info";
};

Result<DialogOptions> read_dialog_options(const CommandArgs& args) {
  READ_ARG(options, args.optional_object("options"));
  DialogOptions out;
  READ_ARG(title, options->optional("title", &CommandArgs::text));
  READ_ARG(directory, options->optional("directory", &CommandArgs::boolean));
  READ_ARG(multiple, options->optional("multiple", &CommandArgs::boolean));
  READ_ARG(filters, options->optional("filters", &CommandArgs::objects));
  READ_ARG(default_path, options->optional("defaultPath", &CommandArgs::text));
  READ_ARG(kind, options->optional("kind", &CommandArgs::text));
  out.title = *title;
  out.directory = directory->value_or(false);
  out.multiple = multiple->value_or(false);
  out.default_path = *default_path;
  out.kind = kind->value_or("info");
  for (const auto& filter : filters->value_or(std::vector<CommandArgs>{})) {
    READ_ARG(name, filter.text("name"));
    READ_ARG(extensions, filter.texts("extensions"));
    out.filters.push_back({*name, *extensions});
  }
  return out;
}

struct DialogRequest {
  ShellImpl* shell;
  Reply reply;
  std::string kind;      // open, save, message, ask, confirm
  bool multiple = false;
  std::string save_extension;  // added to a saved name without one
};

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& extension : f.extensions) {
      // Case-insensitive: every letter matches either case.
      std::string pattern = "*.";
      for (char c : extension) {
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

template <bool kSave>
Result<Answer> file_dialog(ModuleCall& call) {
  READ_ARG(options, read_dialog_options(call.args));
  const std::string kind = kSave ? "save" : "open";
  if (call.shell.scripted_dialogs()) {
    answer_scripted(call.shell, kind, std::move(call.reply));
    return Answer{};
  }
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      options->title.value_or(kSave ? "Save" : "Open").c_str(), call.caller.window,
      kSave ? GTK_FILE_CHOOSER_ACTION_SAVE
            : (options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN),
      nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  auto* request = new DialogRequest{&call.shell, std::move(call.reply), kind, !kSave && options->multiple, {}};
  gtk_file_chooser_set_select_multiple(chooser, request->multiple);
  add_filters(chooser, options->filters);
  if (kSave) {
    for (const auto& filter : options->filters) {
      if (filter.extensions.empty()) continue;
      request->save_extension = filter.extensions.front();
      break;
    }
    if (const auto& path = options->default_path; path && !path->empty()) {
      if (path->find('/') == std::string::npos) gtk_file_chooser_set_current_name(chooser, path->c_str());
      else gtk_file_chooser_set_filename(chooser, path->c_str());
    }
  }
  g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return Answer{};
}

template <GtkButtonsType kButtons>
Result<Answer> message_dialog(ModuleCall& call) {
  READ_ARG(message, call.args.text("message"));
  READ_ARG(options, read_dialog_options(call.args));
  const std::string kind = kButtons == GTK_BUTTONS_OK ? "message" : kButtons == GTK_BUTTONS_YES_NO ? "ask" : "confirm";
  if (call.shell.scripted_dialogs()) {
    answer_scripted(call.shell, kind, std::move(call.reply));
    return Answer{};
  }
  GtkMessageType type = options->kind == "error"     ? GTK_MESSAGE_ERROR
                        : options->kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "message"          ? GTK_MESSAGE_INFO
                                                     : GTK_MESSAGE_QUESTION;
  auto* request = new DialogRequest{&call.shell, std::move(call.reply), kind, false, {}};
  GtkWidget* dialog =
      gtk_message_dialog_new(call.caller.window, GTK_DIALOG_MODAL, type, kButtons, "%s", message->c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options->title.value_or("Vantor").c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), request);
  gtk_widget_show_all(dialog);
  return Answer{};
}

constexpr ModuleCommand kDialogCommands[] = {
    {"open", file_dialog<false>},
    {"save", file_dialog<true>},
    {"message", message_dialog<GTK_BUTTONS_OK>},
    {"ask", message_dialog<GTK_BUTTONS_YES_NO>},
    {"confirm", message_dialog<GTK_BUTTONS_OK_CANCEL>},
};

// ---- windows ----

// The window that a window command acts on: its `label` argument, the caller's own by default. A
// window other than the operator window acts only on itself.
Result<WebWindow*> target_window(ModuleCall& call) {
  READ_ARG(label, call.args.optional("label", &CommandArgs::text));
  const std::string target = label->value_or(call.caller.label);
  if (target != call.caller.label && call.caller.label != call.shell.config().main_window.label)
    return fail("Command " + std::string(call.name) + " not allowed by ACL");
  WebWindow* w = call.shell.find_window(target);
  if (!w) return fail("window not found: " + target);
  return w;
}

// The commands on one window, named by its `label` argument.
template <Result<value> (*Op)(ShellImpl&, WebWindow&, const CommandArgs&)>
Result<Answer> on_window(ModuleCall& call) {
  READ_ARG(window, target_window(call));
  READ_ARG(answer, Op(call.shell, **window, call.args));
  return Answer(std::move(*answer));
}

Result<value> current_monitor(ShellImpl&, WebWindow& w, const CommandArgs&) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w.window));
  GdkMonitor* m = gdk ? gdk_display_get_monitor_at_window(gdk_display_get_default(), gdk) : nullptr;
  return m ? value(monitor_json(m)) : value(nullptr);
}

Result<value> close_window(ShellImpl& shell, WebWindow& w, const CommandArgs&) {
  shell.request_close(w);
  return value(nullptr);
}

Result<value> destroy_window(ShellImpl& shell, WebWindow& w, const CommandArgs&) {
  shell.post_to_main([&shell, label = w.label] { shell.destroy_window(label); });
  return value(nullptr);
}

Result<value> set_focus(ShellImpl& shell, WebWindow& w, const CommandArgs&) {
  shell.focus_window(w.label);
  return value(nullptr);
}

Result<value> set_position(ShellImpl&, WebWindow& w, const CommandArgs& a) {
  READ_ARG(x, a.rounded_i32("x"));
  READ_ARG(y, a.rounded_i32("y"));
  int s = scale_at(*x, *y);
  gtk_window_move(w.window, *x / s, *y / s);
  return value(nullptr);
}

Result<value> set_size(ShellImpl&, WebWindow& w, const CommandArgs& a) {
  READ_ARG(width, a.rounded_i32("width"));
  READ_ARG(height, a.rounded_i32("height"));
  int s = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
  gtk_window_resize(w.window, std::max(1, *width / s), std::max(1, *height / s));
  return value(nullptr);
}

template <void (*Set)(GtkWindow*, bool)>
Result<value> set_flag(ShellImpl&, WebWindow& w, const CommandArgs& a) {
  READ_ARG(on, a.boolean("value"));
  Set(w.window, *on);
  return value(nullptr);
}

void fullscreen(GtkWindow* w, bool on) { on ? gtk_window_fullscreen(w) : gtk_window_unfullscreen(w); }
void keep_above(GtkWindow* w, bool on) { gtk_window_set_keep_above(w, on); }
void decorated(GtkWindow* w, bool on) { gtk_window_set_decorated(w, on); }

Result<Answer> available_monitors(ModuleCall&) {
  array list;
  GdkDisplay* display = gdk_display_get_default();
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
  return Answer(value(list));
}

Result<Answer> all_windows(ModuleCall& call) {
  array labels;
  for (const auto& w : call.shell.windows()) labels.emplace_back(w->label);
  return Answer(value(labels));
}

constexpr ModuleCommand kWindowCommands[] = {
    {"available_monitors", available_monitors},
    {"get_all_windows", all_windows},
    {"current_monitor", on_window<current_monitor>},
    {"close", on_window<close_window>},
    {"destroy", on_window<destroy_window>},
    {"set_focus", on_window<set_focus>},
    {"set_position", on_window<set_position>},
    {"set_size", on_window<set_size>},
    {"set_fullscreen", on_window<set_flag<fullscreen>>},
    {"set_always_on_top", on_window<set_flag<keep_above>>},
    {"set_decorations", on_window<set_flag<decorated>>},
};

struct NewWindow {
  std::string label, url, title;
  std::optional<std::int32_t> x, y, width, height;
  bool decorations = true, always_on_top = false, focus = true, fullscreen = false;
};

Result<NewWindow> read_new_window(const CommandArgs& args) {
  READ_ARG(label, args.text("label"));
  if (label->empty()) return fail("invalid args `label` for command `create_webview_window`: an empty label");
  READ_ARG(options, args.optional_object("options"));
  READ_ARG(url, options->optional("url", &CommandArgs::text));
  READ_ARG(title, options->optional("title", &CommandArgs::text));
  READ_ARG(x, options->optional("x", &CommandArgs::rounded_i32));
  READ_ARG(y, options->optional("y", &CommandArgs::rounded_i32));
  READ_ARG(width, options->optional("width", &CommandArgs::rounded_i32));
  READ_ARG(height, options->optional("height", &CommandArgs::rounded_i32));
  READ_ARG(decorations, options->optional("decorations", &CommandArgs::boolean));
  READ_ARG(on_top, options->optional("alwaysOnTop", &CommandArgs::boolean));
  READ_ARG(focus, options->optional("focus", &CommandArgs::boolean));
  READ_ARG(fullscreen, options->optional("fullscreen", &CommandArgs::boolean));
  return NewWindow{*label,
                   url->value_or("index.html"),
                   title->value_or("Vantor"),
                   *x,
                   *y,
                   *width,
                   *height,
                   decorations->value_or(true),
                   on_top->value_or(false),
                   focus->value_or(true),
                   fullscreen->value_or(false)};
}

Result<Answer> create_webview_window(ModuleCall& call) {
  READ_ARG(spec, read_new_window(call.args));
  ShellImpl& shell = call.shell;
  auto created = shell.create_web_window(spec->label, spec->url, spec->title);
  if (!created) {
    shell.emit_all("vantor://create-failed/" + spec->label, value(created.error()));
    return fail(created.error());
  }
  WebWindow& w = **created;
  int monitor_index = 0;
  GdkMonitor* monitor = monitor_at_physical(spec->x.value_or(0), spec->y.value_or(0), &monitor_index);
  int scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  if (spec->x && spec->y) gtk_window_move(w.window, *spec->x / scale, *spec->y / scale);
  if (spec->width && spec->height)
    gtk_window_set_default_size(w.window, std::max(1, *spec->width / scale), std::max(1, *spec->height / scale));
  gtk_window_set_decorated(w.window, spec->decorations);
  gtk_window_set_keep_above(w.window, spec->always_on_top);
  if (!spec->focus) gtk_window_set_focus_on_map(w.window, FALSE);
  gtk_widget_show_all(GTK_WIDGET(w.window));
  if (spec->fullscreen) gtk_window_fullscreen_on_monitor(w.window, gdk_screen_get_default(), monitor_index);
  shell.emit_all("vantor://created/" + spec->label, object{});
  return done();
}

constexpr ModuleCommand kWebviewCommands[] = {{"create_webview_window", create_webview_window}};

// ---- events ----

constexpr std::string_view kShellEvents = "vantor://";

// The name of an event that a page sends: the shell's own names are refused.
Result<std::string> page_event(const CommandArgs& args) {
  READ_ARG(event, args.text("event"));
  if (event->starts_with(kShellEvents))
    return fail("event `" + *event + "` is the shell's own: a page may not emit it");
  return *event;
}

Result<value> payload_of(const CommandArgs& args) {
  READ_ARG(payload, args.optional("payload", &CommandArgs::any));
  return *payload ? value(***payload) : value(object{});
}

Result<Answer> listen(ModuleCall& call) {
  READ_ARG(event, call.args.text("event"));
  call.caller.listened.insert(*event);
  return done();
}

Result<Answer> unlisten(ModuleCall& call) {
  READ_ARG(event, call.args.text("event"));
  call.caller.listened.erase(*event);
  return done();
}

Result<Answer> emit(ModuleCall& call) {
  READ_ARG(event, page_event(call.args));
  READ_ARG(payload, payload_of(call.args));
  call.shell.emit_all(*event, *payload);
  return done();
}

Result<Answer> emit_to(ModuleCall& call) {
  READ_ARG(target, call.args.text("target"));
  READ_ARG(event, page_event(call.args));
  READ_ARG(payload, payload_of(call.args));
  call.shell.emit_to(*target, *event, *payload);
  return done();
}

constexpr ModuleCommand kEventCommands[] = {
    {"listen", listen},
    {"unlisten", unlisten},
    {"emit", emit},
    {"emit_to", emit_to},
};

// ---- files: off the main thread ----

// Runs `work` on the file lane once `path` is inside the call's scope, and answers from there; a
// fault becomes the call's error.
Result<Answer> on_file_lane(ModuleCall& call, std::string path,
                            std::function<Result<value>(const std::string& path)> work) {
  const FileWork& file_work = call.shell.hooks().file_work;
  if (!file_work) return fail("File access is not available");
  file_work([work = std::move(work), path = std::move(path), scope = call.scope, reply = std::move(call.reply),
             name = std::string(call.name)] {
    try {
      auto admitted = fs_admit(path, scope);
      reply(admitted ? work(path) : fail(admitted.error()));
    } catch (const std::exception& e) {
      reply(fail(name + " failed: " + e.what()));
    } catch (...) {
      reply(fail(name + " failed"));
    }
  });
  return Answer{};
}

Result<Answer> exists(ModuleCall& call) {
  READ_ARG(path, call.args.text("path"));
  return on_file_lane(call, *path, [](const std::string& path) -> Result<value> {
    READ_ARG(found, fs_exists(path));
    return value(*found);
  });
}

// A list of paths, checked per disk in one call (see ExistsChecks); answers a list of true, false
// and null (not known: its disk is slow to answer).
Result<Answer> exists_many(ModuleCall& call) {
  ExistsChecks* checks = call.shell.exists_checks();
  if (!checks) return fail("File access is not available");
  READ_ARG(started, checks->check(call.args, call.scope, call.reply));
  return Answer{};
}

Result<Answer> read_text_file(ModuleCall& call) {
  READ_ARG(path, call.args.text("path"));
  return on_file_lane(call, *path, [](const std::string& path) -> Result<value> {
    READ_ARG(text, fs_read_text_file(path));
    return value(*text);
  });
}

Result<Answer> write_text_file(ModuleCall& call) {
  READ_ARG(path, call.args.text("path"));
  READ_ARG(contents, call.args.text("contents"));
  return on_file_lane(call, *path, [contents = std::move(*contents)](const std::string& path) -> Result<value> {
    READ_ARG(written, fs_write_text_file(path, contents));
    return value(nullptr);
  });
}

constexpr ModuleCommand kFsCommands[] = {
    {"exists", exists},
    {"exists_many", exists_many},
    {"read_text_file", read_text_file},
    {"write_text_file", write_text_file},
};

// ---- the system's handlers ----

Result<void> launch_uri(const char* uri, std::string_view what) {
  GError* error = nullptr;
  bool launched = false;
  // What opens the URI may outlive the program: it gets the program's own standard error.
  with_original_stderr([&] { launched = g_app_info_launch_default_for_uri(uri, nullptr, &error); });
  if (launched) return {};
  std::string text = error ? error->message : "cannot open " + std::string(what);
  g_clear_error(&error);
  return fail(text);
}

Result<Answer> open_url(ModuleCall& call) {
  READ_ARG(url, call.args.text("url"));
  if (const auto& check = call.shell.config().check_open_url) {
    READ_ARG(verdict, check(*url));
  }
  READ_ARG(opened, launch_uri(url->c_str(), *url));
  return done();
}

Result<Answer> reveal_item_in_dir(ModuleCall& call) {
  READ_ARG(path, call.args.text("path"));
  gchar* folder = g_path_get_dirname(path->c_str());
  gchar* uri = g_filename_to_uri(folder, nullptr, nullptr);
  g_free(folder);
  if (!uri) return fail("cannot reveal " + *path);
  auto opened = launch_uri(uri, *path);
  g_free(uri);
  if (!opened) return fail(opened.error());
  return done();
}

constexpr ModuleCommand kOpenerCommands[] = {
    {"open_url", open_url},
    {"reveal_item_in_dir", reveal_item_in_dir},
};

// ---- process ----

Result<Answer> exit_program(ModuleCall& call) {
  READ_ARG(code, call.args.whole_i32("code"));
  ShellImpl& shell = call.shell;
  call.reply(value(nullptr));
  shell.post_to_main([&shell, code = *code] { shell.quit(code); });
  return Answer{};
}

Result<Answer> restart(ModuleCall& call) {
  ShellImpl& shell = call.shell;
  call.reply(value(nullptr));
  shell.post_to_main([&shell] { shell.restart_in_place(); });
  return Answer{};
}

constexpr ModuleCommand kProcessCommands[] = {
    {"exit", exit_program},
    {"restart", restart},
};

#undef READ_ARG

struct Module {
  std::string_view name;
  std::span<const ModuleCommand> commands;
};

constexpr Module kModules[] = {
    {"event", kEventCommands},   {"window", kWindowCommands}, {"webview", kWebviewCommands},
    {"dialog", kDialogCommands}, {"fs", kFsCommands},         {"opener", kOpenerCommands},
    {"process", kProcessCommands},
};

}  // namespace

bool ShellImpl::handle_module_command(WebWindow& caller, std::string_view name, std::string_view module,
                                      std::string_view command, const boost::json::value& args,
                                      const ScopeCheck& scope, Reply reply) {
  CommandArgs reader(command, args);
  if (module == "updater" && hooks_.updater) {
    auto channel = reader.optional("channel", &CommandArgs::text);
    if (!channel) {
      reply(fail(channel.error()));
      return true;
    }
    // Progress comes from the updater's threads, possibly after the shell has gone.
    auto progress = [emit = targeted_emitter(), label = caller.label, channel = channel->value_or("")](
                        const value& event) { emit(label, channel, event); };
    return hooks_.updater(command, args, std::move(reply), progress);
  }
  const auto* found = std::ranges::find(kModules, module, &Module::name);
  if (found == std::end(kModules)) return false;
  const auto entry = std::ranges::find(found->commands, command, &ModuleCommand::name);
  if (entry == found->commands.end()) return false;
  ModuleCall call{*this, caller, name, reader, scope, reply};
  auto answer = entry->run(call);
  if (!answer) reply(fail(std::move(answer).error()));
  else if (*answer) reply(std::move(**answer));
  return true;
}

}  // namespace vantor::shell
