#include "config/content_policy.h"

namespace vantor::config {

namespace {

constexpr std::string_view kAssetSources = "asset: http://asset.localhost https://asset.localhost";
constexpr std::string_view kIpcSources = "ipc: http://ipc.localhost";
// The loopback media server, on whatever port it got.
constexpr std::string_view kMediaServer = "http://127.0.0.1:*";

ContentPolicy base_policy(std::string_view style_sources, std::string_view extra_connect_sources) {
  const std::string asset(kAssetSources);
  std::string connect = std::string(kIpcSources) + " " + asset + " " + std::string(kMediaServer);
  if (!extra_connect_sources.empty()) connect += " " + std::string(extra_connect_sources);
  return ContentPolicy{{
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", std::string(style_sources)},
      {"img-src", "'self' " + asset},
      {"media-src", "'self' " + asset + " " + std::string(kMediaServer)},
      {"connect-src", connect},
  }};
}

}  // namespace

std::string_view ContentPolicy::sources(std::string_view name) const {
  for (const auto& [directive, text] : directives)
    if (directive == name) return text;
  return {};
}

// No 'unsafe-inline' for styles: a page may not carry an inline style element.
ContentPolicy production_policy() { return base_policy("'self'", ""); }

// The dev server's pages inject their styles inline and reload over a web socket.
ContentPolicy development_policy() { return base_policy("'self' 'unsafe-inline'", "ws://localhost:1420"); }

std::string policy_header(const ContentPolicy& policy, std::span<const std::string> extra_script_sources) {
  std::string header;
  bool has_script_src = false;
  auto add = [&](std::string_view name, std::string_view sources) {
    if (!header.empty()) header += "; ";
    header += name;
    header += ' ';
    header += sources;
    if (name == "script-src") {
      has_script_src = true;
      for (const auto& extra : extra_script_sources) header += " " + extra;
    }
  };
  for (const auto& [name, sources] : policy.directives) add(name, sources);
  if (!has_script_src && !extra_script_sources.empty()) {
    if (!header.empty()) header += "; ";
    header += "script-src";
    for (const auto& extra : extra_script_sources) header += " " + extra;
  }
  return header;
}

}  // namespace vantor::config
