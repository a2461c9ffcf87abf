#include "config/app_config.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "common/data_folder.h"
#include "config/glob_pattern.h"

#ifndef VANTOR_VERSION
#error "VANTOR_VERSION must be defined by the build"
#endif
#ifndef VANTOR_UPDATE_HOST
#define VANTOR_UPDATE_HOST ""
#endif
#ifndef VANTOR_UPDATE_PUBKEY
#define VANTOR_UPDATE_PUBKEY ""
#endif

namespace vantor::config {

namespace {

template <class T>
T value_or_throw(Result<T> result, std::string_view what) {
  if (!result) throw std::invalid_argument(std::string(what) + ": " + result.error());
  return std::move(*result);
}

Result<unsigned> parse_unsigned(std::string_view text) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return fail("not a number: " + std::string(text));
  return value;
}

std::vector<unsigned char> base64_decode(std::string_view text) {
  std::vector<unsigned char> out(text.size());
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return {};
  out.resize(length);
  return out;
}

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = "Vantor";
  w.width = 920;
  w.height = 650;
  w.min_width = 1024;
  w.min_height = 540;
  w.maximized = true;
  return w;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
  Version v;
  unsigned* parts[] = {&v.major, &v.minor, &v.patch};
  std::size_t start = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t end = i < 2 ? text.find('.', start) : text.size();
    if (end == std::string_view::npos) return fail("invalid version `" + std::string(text) + "`");
    auto part = parse_unsigned(text.substr(start, end - start));
    if (!part) return fail("invalid version `" + std::string(text) + "`");
    *parts[i] = *part;
    start = end + 1;
  }
  return v;
}

Result<ServerAddress> parse_server_address(std::string_view text) {
  auto bad = [&] { return fail("invalid address `" + std::string(text) + "`"); };
  ServerAddress a;
  a.text = text;
  auto sep = text.find("://");
  if (sep == std::string_view::npos || sep == 0) return bad();
  a.scheme = text.substr(0, sep);
  for (char c : a.scheme)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return bad();
  std::string_view rest = text.substr(sep + 3);
  auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  a.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  auto colon = authority.rfind(':');
  std::string_view host = authority.substr(0, colon);
  if (host.empty() || host.find_first_of("@ ") != std::string_view::npos) return bad();
  a.host = host;
  if (colon != std::string_view::npos) {
    auto port = parse_unsigned(authority.substr(colon + 1));
    if (!port || *port == 0 || *port > 65535) return bad();
    a.port = static_cast<std::uint16_t>(*port);
  } else if (a.scheme == "http" || a.scheme == "ws") {
    a.port = 80;
  } else if (a.scheme == "https" || a.scheme == "wss") {
    a.port = 443;
  } else {
    return bad();
  }
  return a;
}

Result<void> check_update_pubkey(std::string_view base64) {
  // Two lines of 56 characters, each ending in LF: a comment, then the key line that carries
  // "Ed", the 8-byte key id and the 32-byte Ed25519 key.
  auto text = base64_decode(base64);
  if (text.size() != 114 || text[56] != '\n' || text[113] != '\n')
    return fail("updater public key is not a two-line minisign public key");
  std::string_view key_line(reinterpret_cast<const char*>(text.data()) + 57, 56);
  auto key = base64_decode(key_line);
  if (key.size() != 42 || key[0] != 'E' || key[1] != 'd')
    return fail("updater public key does not hold an Ed25519 key");
  return {};
}

Result<std::optional<UpdaterConfig>> updater_config(std::string_view host, std::string_view pubkey) {
  if (pubkey.empty()) return std::optional<UpdaterConfig>{};
  if (auto key = check_update_pubkey(pubkey); !key) return fail(key.error());
  std::string endpoint = "https://" + std::string(host) + "/update/latest.json";
  auto address = parse_server_address(endpoint);
  if (host.empty() || !address || address->path != "/update/latest.json")
    return fail("invalid update endpoint `" + endpoint + "`");
  return std::optional<UpdaterConfig>{UpdaterConfig{{endpoint}, std::string(pubkey)}};
}

PathVariables path_variables_from_environment() {
  PathVariables vars;
  if (const char* home = std::getenv("HOME"); home != nullptr && std::filesystem::path(home).is_absolute())
    vars.home = home;
  if (auto data = data_dir_path(data_roots_from_environment())) vars.app_data = *data;
  return vars;
}

std::vector<std::string> expand_path_patterns(std::span<const std::string_view> templates,
                                              const PathVariables& vars) {
  std::vector<std::string> out;
  for (auto pattern : templates) {
    auto slash = pattern.find('/');
    std::string_view name = pattern.substr(0, slash);
    std::string_view tail = slash == std::string_view::npos ? std::string_view{} : pattern.substr(slash);
    const std::optional<std::filesystem::path>* folder = nullptr;
    if (name == "$HOME")
      folder = &vars.home;
    else if (name == "$APPDATA")
      folder = &vars.app_data;
    else
      throw std::invalid_argument("unknown variable in path pattern `" + std::string(pattern) + "`");
    if (!*folder) continue;
    std::filesystem::path given = (*folder)->lexically_normal();
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(given, ec);
    for (const auto& base : {given, resolved}) {
      if (base.empty()) continue;
      std::string root = base.string();
      while (root.size() > 1 && root.back() == '/') root.pop_back();
      std::string expanded = glob_escape(root) + std::string(tail);
      if (std::ranges::find(out, expanded) == out.end()) out.push_back(std::move(expanded));
    }
  }
  return out;
}

AppConfig generated_context() {
  AppConfig c;
  c.identity.identifier = kAppIdentifier;
  c.identity.product_name = "Vantor";
  c.identity.version = VANTOR_VERSION;
  c.identity.parsed_version = value_or_throw(parse_version(c.identity.version), "version");
  c.identity.description = "Vantor \u2014 Professional live media player";
  c.main_window = main_window();
  c.dev_server = value_or_throw(parse_server_address("http://localhost:1420/"), "development server");
  c.production_policy = production_policy();
  c.development_policy = development_policy();
  c.asset_scope.deny = expand_path_patterns(kAssetDenyTemplates, path_variables_from_environment());
  c.updater = value_or_throw(updater_config(VANTOR_UPDATE_HOST, VANTOR_UPDATE_PUBKEY), "updater");
  c.access_list = resolve_access_list(program_capabilities());
  return c;
}

}  // namespace vantor::config
