#include "app/startup.h"

#include "app/config_thread.h"
#include "common/data_folder.h"
#include "common/runtime.h"
#include "shell/page_table.h"
#include "shell/scripted_dialogs.h"
#include "shell/shell.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

namespace vantor::app {

namespace {

// Every web view of the process starts media without a user gesture. WebKitGTK does not read this
// variable (its web views get the same through their settings); it is set for the process all the same.
constexpr const char* kBrowserArgsName = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
constexpr const char* kBrowserArgs =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,DirectCompositionVideoOverlays "
    "--autoplay-policy=no-user-gesture-required";

bool has_flag(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] == flag) return true;
  return false;
}

}  // namespace

int run(int argc, char** argv) {
  if (setenv(kBrowserArgsName, kBrowserArgs, 1) != 0) {
    std::cerr << "fatal: cannot set " << kBrowserArgsName << "=" << kBrowserArgs << ": " << std::strerror(errno) << "\n";
    std::abort();
  }
  const bool automation = has_flag(argc, argv, "--automation");

  shell::ShellConfig config;
  config.app_id = kAppIdentifier;
  config.main_window.title = "Vantor";
  config.pages = &pages::embedded_pages();
  config.automation = automation;
  if (automation) {
    if (const char* dialogs = std::getenv("VANTOR_AUTOMATION_DIALOGS"); dialogs && *dialogs) {
      auto answers = shell::load_scripted_dialogs(dialogs);
      if (answers) config.scripted_dialogs = std::move(*answers);
      else std::cerr << "[automation] " << answers.error() << "\n";
    }
  }
  auto data = data_dir();
  config.website_data_dir = data ? *data / "webview" : std::filesystem::temp_directory_path() / "vantor-webview";
  config.page_policy = [](const pages::PageEntry&) {
    std::string policy = "default-src 'self'; script-src 'self'";
    for (auto hash : pages::embedded_pages().script_hashes) policy += " " + std::string(hash);
    policy += "; style-src 'self'; img-src 'self' asset: http://asset.localhost https://asset.localhost; media-src 'self' asset: http://asset.localhost https://asset.localhost http://127.0.0.1:*; connect-src ipc: http://ipc.localhost asset: http://asset.localhost https://asset.localhost http://127.0.0.1:*";
    return policy;
  };

  shell::Hooks hooks;
  hooks.app_commands = [](std::string_view, const boost::json::value&, shell::Reply) { return false; };
  hooks.setup = [](shell::Shell& shell) { shell.focus_window("main"); };
  return shell::run_shell(std::move(config), std::move(hooks), argc, argv);
}

}  // namespace vantor::app
