#pragma once
// Internals shared by the shell's GTK files. Main thread only unless a member says otherwise.
#include "shell/answer_watch.h"
#include "shell/drop_tracker.h"
#include "shell/exists_checks.h"
#include "shell/main_queue.h"
#include "shell/scripted_dialogs.h"
#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::shell {

struct WebWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  std::string url;                 // the page it shows, loaded again when its web process dies
  std::set<std::string> listened;  // events the page now loaded listens to
  // When the page was last loaded again after its web process died.
  std::optional<std::chrono::steady_clock::time_point> reloaded_at;
  bool page_dead = false;  // its web process died and the page was not loaded again
  DropTracker drops;
  int last_x = INT32_MIN, last_y = INT32_MIN;
};

class ShellImpl final : public Shell {
 public:
  ShellImpl(ShellConfig config, Hooks hooks);
  ~ShellImpl() override;

  int run(int argc, char** argv);

  // Shell
  bool post_to_main(std::function<void()> task) override;
  void emit_all(std::string_view event, const boost::json::value& payload) override;
  void emit_to(std::string_view label, std::string_view event, const boost::json::value& payload) override;
  PostToMain poster() override;
  EmitToAll emitter() override;
  // As emit_to, and like poster() safe to call after the shell has gone.
  EmitTo targeted_emitter();
  void focus_window(std::string_view label) override;
  bool has_window(std::string_view label) const override;
  void* native_application() override { return app_; }

  // Windows (main thread).
  Result<WebWindow*> create_web_window(const std::string& label, const std::string& url, const std::string& title);
  WebWindow* find_window(std::string_view label);
  const std::vector<std::unique_ptr<WebWindow>>& windows() const { return windows_; }
  void request_close(WebWindow& window);
  void destroy_window(std::string_view label);
  void quit(int exit_code);

  // Events to pages (main thread): payload already as JSON text.
  void deliver(WebWindow& window, std::string_view event, const std::string& payload_text);

  // Module commands (modules_gtk.cpp); answers false for a module command this shell does not have.
  bool handle_module_command(WebWindow& caller, std::string_view name, std::string_view module,
                             std::string_view command, const boost::json::value& args, const ScopeCheck& scope,
                             Reply reply);

  // Gives up the single-instance name, so that a later start runs on its own.
  void release_instance_name();
  // Runs the installed program in place of this one (process module's restart).
  void restart_in_place();
  // The window's web process has died: its page is loaded again unless it died again right after
  // the last time.
  void page_terminated(WebWindow& window, std::string_view cause);

  const ShellConfig& config() const { return config_; }
  Hooks& hooks() { return hooks_; }
  ScriptedDialogs* scripted_dialogs() { return scripted_.get(); }
  // Null without a file lane.
  ExistsChecks* exists_checks() { return exists_checks_.get(); }
  GtkApplication* app() { return app_; }

 private:
  static void on_activate(GtkApplication* app, gpointer self);
  static void on_shutdown(GApplication* app, gpointer self);
  void activate();
  void setup_context();
  void handle_message(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply);
  // One call's text: checked against the access list, then handed to a module or the program.
  void dispatch(WebWindow& window, const std::string& text, const Reply& answer);

  // Asks the operator page whether it still answers, and ends a web process that has hung.
  void watch_main_page();

  // A page whose web process dies again within this time of being loaded again stays closed.
  static constexpr std::chrono::seconds kReloadQuiet{10};
  // The operator page is asked each second; one that leaves a question for 10 s has hung. Nothing
  // the page does holds its script that long (an open of 2,000 cues takes under a second), and
  // until then the outputs play on without it.
  static constexpr std::chrono::seconds kAnswerTick{1}, kAnswerLimit{10};

  ShellConfig config_;
  Hooks hooks_;
  GtkApplication* app_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  std::vector<std::unique_ptr<WebWindow>> windows_;  // creation order
  std::unique_ptr<ScriptedDialogs> scripted_;
  std::unique_ptr<ExistsChecks> exists_checks_;
  bool activated_ = false;
  int exit_code_ = 0;
  const std::shared_ptr<MainQueue> main_queue_ = std::make_shared<MainQueue>();
  std::vector<std::string> restart_argv_;  // the program's own command line, for a restart in place
  std::string program_path_;               // the installed executable
  AnswerWatch main_answers_{kAnswerLimit, 2 * kAnswerTick};
  guint answer_tick_ = 0;
  friend struct ShellCallbacks;
};

// Page scheme (page_scheme_gtk.cpp).
void register_page_scheme(WebKitWebContext* context, const ShellConfig& config);

}  // namespace vantor::shell
