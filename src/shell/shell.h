#pragma once
// The web-view shell: GTK 3 windows holding WebKitGTK web views that show the embedded pages, the
// command channel from the pages (program commands and module commands), events to the pages,
// and the run loop. Toolkit types stay inside src/shell; the rest of the program sees this header.
#include "common/events.h"
#include "common/result.h"
#include "shell/page_table.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::shell {

struct MainWindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title;
  int width = 920, height = 650;          // logical pixels
  int min_width = 1024, min_height = 540;  // logical pixels
  bool maximized = true;
};

using Reply = std::function<void(Result<boost::json::value>)>;

// What an admitted module call may touch (a file command's paths): true admits `value`. An empty
// check admits every value.
using ScopeCheck = std::function<bool(std::string_view value)>;

// Runs a task off the main thread, on the lane for blocking file work.
using FileWork = std::function<void(std::function<void()> task)>;

// The disk that holds `path`, from the mount table alone (reads no disk); 0 when not known.
using DiskOf = std::function<std::uint64_t(std::string_view path)>;

// The program's own commands. Answers false when it does not take `name` (the shell then answers
// "Command {} not found"); otherwise it calls `reply` exactly once, from any thread.
using AppCommandHandler = std::function<bool(std::string_view name, const boost::json::value& args, Reply reply)>;

struct ShellConfig {
  std::string app_id;
  std::string product_name;
  unsigned version_major = 0, version_minor = 0, version_patch = 0;
  MainWindowConfig main_window;
  const pages::PageTable* pages = nullptr;
  // Content-Security-Policy header for an HTML page (with the page table's script hashes).
  std::function<std::string(const pages::PageEntry&)> page_policy;
  // Module command check for the calling window: an error is the refusal text; an admission carries
  // the scope that the module applies to the call's arguments.
  std::function<Result<ScopeCheck>(std::string_view command, std::string_view window_label)> check_module_command;
  // The program's own commands, checked for the calling window before the handler sees them: an
  // error is the refusal text.
  std::function<Result<void>(std::string_view command, std::string_view window_label)> check_app_command;
  // The opener's URL scope: an error is the refusal text.
  std::function<Result<void>(std::string_view url)> check_open_url;
  std::filesystem::path website_data_dir;
  // The media server's secret, handed to our own pages in their script object (`mediaKey`).
  std::string media_secret;
  bool development = false;
  bool automation = false;
  // Under automation: the scripted dialog answers (a JSON list), read once at start.
  std::optional<boost::json::array> scripted_dialogs;
};

class Shell;

struct Hooks {
  AppCommandHandler app_commands;
  // Called once on the main thread after `main` exists. Never fails.
  std::function<void(Shell&)> setup;
  // Called once on the main thread when the loop of a program that ran `setup` has ended, while
  // the application is still registered (session inhibitors can still be lifted). Tasks posted to
  // the main thread are refused from then on.
  std::function<void()> teardown;
  // Where the file module's work runs; empty: the file commands answer an error.
  FileWork file_work;
  // Which disk a path is on, so that a batch of file checks waits on a stalled disk only for the
  // paths on it; empty: all paths count as one disk.
  DiskOf disk_of;
  // Updater module commands ("check", "download_and_install"); empty: the updater is absent.
  std::function<bool(std::string_view command, const boost::json::value& args, Reply reply,
                     std::function<void(const boost::json::value&)> progress)>
      updater;
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Callable from any thread.
  virtual bool post_to_main(std::function<void()> task) = 0;
  virtual void emit_all(std::string_view event, const boost::json::value& payload) = 0;
  virtual void emit_to(std::string_view label, std::string_view event, const boost::json::value& payload) = 0;
  // Main thread only.
  virtual void focus_window(std::string_view label) = 0;
  virtual bool has_window(std::string_view label) const = 0;
  // Opaque GtkApplication*, for services that inhibit the session (keep-awake).
  virtual void* native_application() = 0;

  // As post_to_main and emit_all, for services that the shell does not outlive: callable from any
  // thread, also once the shell has gone (the task or the event is then dropped).
  virtual PostToMain poster() = 0;
  virtual EmitToAll emitter() = 0;
};

// Builds the application and runs its loop until the program ends; answers the exit code. A second
// start hands over to the running instance (which raises `main`) and answers 0 without a window.
int run_shell(ShellConfig config, Hooks hooks, int argc, char** argv);

}  // namespace vantor::shell
