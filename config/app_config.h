#pragma once
// The application configuration, compiled in and built once at start on the configuration thread.
// The shell keeps it unchanged for the life of the process; only the asset scope grows at run time
// (its allowed paths live in the app's AssetScope, seeded from `asset_scope` here).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "config/access_list.h"
#include "config/content_policy.h"

namespace vantor::config {

struct Version {
  unsigned major = 0, minor = 0, patch = 0;
  friend bool operator==(const Version&, const Version&) = default;
};

struct Identity {
  std::string identifier;    // also the per-user data folder's name
  std::string product_name;  // also the title of `main`
  std::string version;
  Version parsed_version;
  std::string description;
};

// The window the shell opens by itself. Sizes are logical pixels.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // an embedded page
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;  // the minimum width exceeds the configured width on purpose
  bool maximized = false;
  bool create = true, visible = true, focus = true, focusable = true;
  bool decorations = true, shadow = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool drag_drop_enabled = true;  // dropped files reach the page with their paths
  bool center = false, fullscreen = false, always_on_top = false, always_on_bottom = false;
  bool transparent = false, skip_taskbar = false, content_protected = false,
       visible_on_all_workspaces = false;
  bool zoom_hotkeys_enabled = false;  // the page-zoom keys do nothing
  bool incognito = false;             // the web view keeps its data: stored settings survive a restart
  bool browser_extensions_enabled = false;
};

// An address such as "http://localhost:1420/".
struct ServerAddress {
  std::string text;
  std::string scheme, host;
  std::uint16_t port = 0;
  std::string path;
};

struct AssetScopeConfig {
  bool protocol_enabled = false;  // the pages load nothing through the asset protocol
  // Path patterns that stay outside the scope even when a path was allowed, variables expanded.
  std::vector<std::string> deny;
};

// The updater section; absent when the build has no public key.
struct UpdaterConfig {
  std::vector<std::string> endpoints;  // "https://{host}/update/latest.json"
  std::string pubkey;                  // Base64 of the two-line minisign public key
};

struct AppConfig {
  Identity identity;
  WindowConfig main_window;
  ServerAddress dev_server;
  ContentPolicy production_policy;
  ContentPolicy development_policy;
  AssetScopeConfig asset_scope;
  std::optional<UpdaterConfig> updater;
  AccessList access_list;
};

// Builds the configuration. Throws when a value does not parse (version, dev-server address, an
// access-list pattern, the updater's key or host); start-up turns that into exit code 101.
AppConfig generated_context();

// The pieces generated_context parses, for the shell and for tests.
Result<Version> parse_version(std::string_view text);               // "1.11.0"
Result<ServerAddress> parse_server_address(std::string_view text);  // "scheme://host[:port][/path]"
Result<void> check_update_pubkey(std::string_view base64);
// The updater section for a build's host and key: none for an empty key; an error for a key that
// does not parse or a key without a host.
Result<std::optional<UpdaterConfig>> updater_config(std::string_view host, std::string_view pubkey);

// Deny patterns as written: `$HOME` is the user's home folder, `$APPDATA` the per-user data folder.
inline constexpr std::string_view kAssetDenyTemplates[] = {"$HOME/.ssh/**", "$HOME/.gnupg/**",
                                                           "$APPDATA/webview/**"};

struct PathVariables {
  std::optional<std::filesystem::path> home;      // absolute, or none
  std::optional<std::filesystem::path> app_data;  // absolute, or none
};

// The variables as this process's environment gives them ($HOME when absolute; the data folder's
// path when it can be resolved, without creating it).
PathVariables path_variables_from_environment();

// Each template with its variable replaced by the folder (taken literally), once as given and once
// more through its symlinks when that differs. A template whose variable has no value is left out:
// there is no such folder to protect. Throws std::invalid_argument for an unknown variable.
std::vector<std::string> expand_path_patterns(std::span<const std::string_view> templates,
                                              const PathVariables& vars);

}  // namespace vantor::config
