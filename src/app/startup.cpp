#include "app/startup.h"

#include "app/asset_scope.h"
#include "app/config_thread.h"
#include "app/descriptor_limit.h"
#include "app/dispatcher.h"
#include "app/keep_awake.h"
#include "app/keep_awake_gtk.h"
#include "common/data_folder.h"
#include "common/log_relay.h"
#include "common/runtime.h"
#include "config/app_config.h"
#include "fade_overlay/fade_overlay.h"
#include "fade_overlay/overlay_window_gtk.h"
#include "media_server/disk_gates.h"
#include "media_server/media_secret.h"
#include "media_server/media_server.h"
#include "media_tools/media_tools.h"
#include "shell/page_table.h"
#include "shell/scripted_dialogs.h"
#include "shell/shell.h"
#include "updater/updater.h"

#include <boost/asio/post.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <mutex>
#include <string_view>
#include <unistd.h>

namespace vantor::app {

namespace {

// Every web view of the process starts media without a user gesture. WebKitGTK does not read this
// variable (its web views get the same through their settings); it is set for the process all the same.
constexpr const char* kBrowserArgsName = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr const char* kBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,DirectCompositionVideoOverlays "
    "--autoplay-policy=no-user-gesture-required";

#ifdef VANTOR_DEVELOPMENT_BUILD
constexpr bool kDevelopment = true;
#else
constexpr bool kDevelopment = false;
#endif

bool has_flag(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == flag) return true;
  return false;
}

// Keep-awake needs the running application, which exists only once the shell runs: requests before
// then have nothing to keep awake.
class DeferredKeepAwake final : public KeepAwake {
 public:
  void set(bool active) override {
    if (inner_) inner_->set(active);
  }
  void attach(std::unique_ptr<KeepAwake> inner) { inner_ = std::move(inner); }

 private:
  std::unique_ptr<KeepAwake> inner_;  // main thread only, like every keep-awake request
};

// The shell's main-thread tasks and events, for the services built before it. Until the shell is
// attached tasks are refused and events dropped; the shell's own functions refuse and drop once
// its loop has ended, so the link stays safe to call while the runtime's threads wind down.
class ShellLink {
 public:
  void attach(shell::Shell& shell) {
    std::lock_guard lock(mutex_);
    post_ = shell.poster();
    emit_ = shell.emitter();
  }
  bool post(std::function<void()> task) const {
    PostToMain post;
    {
      std::lock_guard lock(mutex_);
      post = post_;
    }
    return post && post(std::move(task));
  }
  void emit(std::string_view event, const boost::json::value& payload) const {
    EmitToAll emit;
    {
      std::lock_guard lock(mutex_);
      emit = emit_;
    }
    if (emit) emit(event, payload);
  }

 private:
  mutable std::mutex mutex_;
  PostToMain post_;  // guarded by mutex_
  EmitToAll emit_;   // guarded by mutex_
};

// The folder of the running executable: the program's resource folder.
std::filesystem::path executable_folder() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : self.parent_path();
}

shell::ShellConfig shell_config(const config::AppConfig& app, bool automation) {
  shell::ShellConfig config;
  config.app_id = app.identity.identifier;
  config.product_name = app.identity.product_name;
  config.version_major = app.identity.parsed_version.major;
  config.version_minor = app.identity.parsed_version.minor;
  config.version_patch = app.identity.parsed_version.patch;
  config.main_window.label = app.main_window.label;
  config.main_window.url = app.main_window.url;
  config.main_window.title = app.main_window.title;
  config.main_window.width = app.main_window.width;
  config.main_window.height = app.main_window.height;
  config.main_window.min_width = app.main_window.min_width;
  config.main_window.min_height = app.main_window.min_height;
  config.main_window.maximized = app.main_window.maximized;
  config.pages = &pages::embedded_pages();
  config.development = kDevelopment;
  config.automation = automation;

  const pages::PageTable* table = config.pages;
  const config::ContentPolicy& policy = kDevelopment ? app.development_policy : app.production_policy;
  config.page_policy = [table, policy](const pages::PageEntry& page) {
    std::vector<std::string> sources(table->script_hashes.begin(), table->script_hashes.end());
    sources.insert(sources.end(), page.inline_script_hashes.begin(), page.inline_script_hashes.end());
    return config::policy_header(policy, sources);
  };
  const config::AccessList* acl = &app.access_list;
  // The file commands' paths are held to their scopes and to the asset scope's deny patterns.
  config.check_module_command = [acl, deny = app.asset_scope.deny](std::string_view name,
                                                                   std::string_view label) -> Result<shell::ScopeCheck> {
    auto verdict = config::check_module_command(*acl, name, label);
    if (!verdict) return fail(verdict.error());
    if (!name.starts_with("plugin:fs|")) return shell::ScopeCheck{};
    return shell::ScopeCheck([admission = *verdict, deny](std::string_view path) {
      return config::scope_admits(admission, path, deny);
    });
  };
  config.check_app_command = [acl](std::string_view name, std::string_view label) {
    return config::check_app_command(*acl, name, label);
  };
  config.check_open_url = [acl](std::string_view url) { return config::check_open_url(*acl, url); };

  auto data = data_dir();
  // Without a data folder: a fresh folder that only this user can enter (none: the web views keep nothing).
  config.website_data_dir = data ? *data / "webview" : private_temp_folder("vantor-webview").value_or("");
  if (automation) {
    if (const char* dialogs = std::getenv("VANTOR_AUTOMATION_DIALOGS"); dialogs && *dialogs) {
      auto answers = shell::load_scripted_dialogs(dialogs);
      if (answers) config.scripted_dialogs = std::move(*answers);
      else std::cerr << "[automation] " << answers.error() << "\n";
    }
  }
  return config;
}

}  // namespace

int run(int argc, char** argv) {
  // The standard error through a relay before anything writes to it or starts a process: a reader
  // of it that stands (a stopped terminal, a pager) no longer stops the program or its pages.
  auto relay = LogRelay::start(STDERR_FILENO);
  if (relay) {
    set_stderr_relay(relay->get());
  } else {
    std::cerr << "[log] the standard error is written directly: " << relay.error() << "\n";
  }
  // 1. The browser arguments, before anything else, replacing an inherited value.
  if (setenv(kBrowserArgsName, kBrowserArgs, 1) != 0) {
    std::cerr << "fatal: cannot set " << kBrowserArgsName << "=" << kBrowserArgs << ": " << std::strerror(errno) << "\n";
    std::abort();
  }
  // Layers painted on the CPU, composited by GL. Painted by GL on worker threads beside the
  // compositor's own GL thread, a software GL (Mesa's, where no GPU serves the display) at times
  // faults and takes a page's process with it: an output gone black, LIVE reloaded.
  // Pages not handed over as DMA-BUF: on a software GL, three 1080p windows then play at a third
  // of the CPU and show every frame, where as DMA-BUF they show two frames in three. The pages
  // measure their picture by the frames counted (shownFrame.ts): requestVideoFrameCallback is
  // not answered on this path. A value set in the environment is kept.
  for (const char* name : {"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "WEBKIT_DISABLE_DMABUF_RENDERER"}) {
    if (setenv(name, "1", 0) != 0) std::cerr << "[shell] cannot set " << name << ": " << std::strerror(errno) << "\n";
  }
  const bool automation = has_flag(argc, argv, "--automation");
  // Before any thread: media requests, ffmpeg runs and project files share one descriptor limit.
  if (auto raised = raise_descriptor_limit(); !raised) std::cerr << "[limits] " << raised.error() << "\n";

  // 2-5. The shell's modules (single instance, opener, dialogs, file access, updater, process) are
  // part of the shell itself; the setup hook and the command handler are registered below.
  // 6. The configuration, on its own thread.
  auto built = build_on_config_thread<config::AppConfig>(config::generated_context);
  if (!built) {
    std::cerr << built.error() << "\n";
    return kConfigFaultExitCode;
  }
  const config::AppConfig app = std::move(*built);
  if (!app.updater) std::cerr << "[updater] this build has no update key: updates are off\n";

  Runtime runtime;
  // Late-bound services: the shell is the one that posts to the main thread and emits events,
  // and it exists only inside run_shell.
  ShellLink shell_link;
  PostToMain post_to_main = [&shell_link](std::function<void()> task) { return shell_link.post(std::move(task)); };
  EmitToAll emit_all = [&shell_link](std::string_view event, const boost::json::value& payload) {
    shell_link.emit(event, payload);
  };

  AssetScope asset_scope(app.asset_scope.deny);
  // Known to the media server and to our own pages only (through their script object).
  const std::string media_secret = media_server::make_media_secret();
  DeferredKeepAwake keep_awake;
  media_tools::Context tools{executable_folder(), VANTOR_SOURCE_FOLDER, [] { return data_dir(); }, emit_all};
  auto overlays = fade_overlay::make_overlays(
      {runtime.on_air(), post_to_main, emit_all, fade_overlay::make_gtk_overlay_window_factory(), nullptr});
  Services services{runtime,     post_to_main, media_server::media_server_port, asset_scope, keep_awake,
                    [] { return data_dir(); }, &tools, overlays.get()};

  shell::Hooks hooks;
  hooks.app_commands = [&services](std::string_view name, const boost::json::value& args, shell::Reply reply) {
    return app_invoke_handler(services, name, args, std::move(reply));
  };
  hooks.setup = [&](shell::Shell& shell) {
    shell_link.attach(shell);
    keep_awake.attach(make_gtk_keep_awake(shell.native_application()));
    media_server::Options options;
    options.is_admitted = [&asset_scope](const std::filesystem::path& path) { return asset_scope.is_allowed(path); };
    options.is_denied = [&asset_scope](const media_server::FileIdentity& file) {
      return asset_scope.is_denied_file(file.real_path, file.device, file.inode, file.links);
    };
    options.secret = media_secret;
    options.allowed_origins = {"vantor://localhost"};
    if (kDevelopment) options.allowed_origins.push_back("http://localhost:1420");
    media_server::start_media_server(runtime, std::move(options));
    if (shell.has_window("main")) shell.focus_window("main");
  };
  // A held keep-awake is let go as the shell ends, waited for a second at most.
  hooks.teardown = [&keep_awake] { keep_awake.attach(nullptr); };
  hooks.file_work = [&runtime](std::function<void()> task) { boost::asio::post(runtime.files(), std::move(task)); };
  hooks.disk_of = [](std::string_view path) { return media_server::disk_of(path).id; };
  // 7. Build and run.
  if (app.updater)
    hooks.updater = updater::make_updater(
        updater::updater_settings(*app.updater, app.identity, automation),
        [&runtime](std::function<void()> task) { boost::asio::post(runtime.files(), std::move(task)); });
  shell::ShellConfig config = shell_config(app, automation);
  config.media_secret = media_secret;
  const int exit_code = shell::run_shell(std::move(config), std::move(hooks), argc, argv);
  // Running conversions would hold the closing program (and its single-instance name) for up to
  // their 30-minute limit: they end now, their temporary files removed by their jobs.
  media_tools::stop_all_runs();
  // The lanes' threads use the services above (the asset scope, the overlays,
  // the command services): they end before those go.
  runtime.shutdown();
  return exit_code;
}

}  // namespace vantor::app
