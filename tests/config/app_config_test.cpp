#include "config/app_config.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace vantor::config;
namespace fs = std::filesystem;

namespace {

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// A minisign public key file's text in Base64, with `tag` as its algorithm bytes.
std::string minisign_key(std::string_view tag = "Ed") {
  std::string key(tag);
  key += std::string(8, '\x11') + std::string(32, '\x22');
  std::string comment = "untrusted comment: minisign public key: 1111111111111111";
  EXPECT_EQ(comment.size(), 56u);
  return base64(comment + "\n" + base64(key) + "\n");
}

}  // namespace

TEST(AppConfig, BuildsTheCompiledInValues) {
  AppConfig c = generated_context();
  EXPECT_EQ(c.identity.identifier, "com.zururezur.vantor");
  EXPECT_EQ(c.identity.product_name, "Vantor");
  EXPECT_EQ(c.identity.version, "1.11.0");
  EXPECT_EQ(c.identity.parsed_version, (Version{1, 11, 0}));
  EXPECT_EQ(c.identity.description, "Vantor \xE2\x80\x94 Professional live media player");

  const WindowConfig& w = c.main_window;
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Vantor");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(920, 650));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(1024, 540));
  EXPECT_TRUE(w.maximized);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_FALSE(w.zoom_hotkeys_enabled);
  EXPECT_FALSE(w.incognito);

  EXPECT_EQ(c.dev_server.host, "localhost");
  EXPECT_EQ(c.dev_server.port, 1420);
  EXPECT_FALSE(c.asset_scope.protocol_enabled);
  EXPECT_EQ(c.access_list.commands.size(), 115u);
}

TEST(AppConfig, PolicyHeadersCarryTheScriptHashes) {
  std::vector<std::string> hashes{"'sha256-A'", "'sha256-B'"};
  EXPECT_EQ(policy_header(production_policy(), hashes),
            "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; style-src 'self'; "
            "img-src 'self' asset: http://asset.localhost https://asset.localhost; "
            "media-src 'self' asset: http://asset.localhost https://asset.localhost http://127.0.0.1:*; "
            "connect-src ipc: http://ipc.localhost asset: http://asset.localhost https://asset.localhost "
            "http://127.0.0.1:*");
  ContentPolicy dev = development_policy();
  EXPECT_EQ(dev.sources("style-src"), "'self' 'unsafe-inline'");
  EXPECT_EQ(
      dev.sources("connect-src"),
      "ipc: http://ipc.localhost asset: http://asset.localhost https://asset.localhost http://127.0.0.1:* "
      "ws://localhost:1420");
  EXPECT_EQ(production_policy().sources("style-src").find("unsafe-inline"), std::string_view::npos);
  EXPECT_EQ(policy_header(ContentPolicy{{{"default-src", "'self'"}}}, hashes),
            "default-src 'self'; script-src 'sha256-A' 'sha256-B'");
}

TEST(AppConfig, ParsesVersionsAndAddresses) {
  EXPECT_EQ(parse_version("1.11.0"), (Version{1, 11, 0}));
  for (const char* bad : {"", "1.11", "1.11.0.1", "1..0", "1.x.0", "-1.2.3", "1.2.3 "})
    EXPECT_FALSE(parse_version(bad)) << bad;

  auto dev = parse_server_address("http://localhost:1420/");
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->scheme, "http");
  EXPECT_EQ(dev->path, "/");
  EXPECT_EQ(parse_server_address("https://updates.example.com")->port, 443);
  for (const char* bad :
       {"localhost:1420", "://x", "http://", "http://h:0/", "http://h:70000/", "http://h:12a/", "ftp://h/"})
    EXPECT_FALSE(parse_server_address(bad)) << bad;
}

TEST(AppConfig, UpdaterSectionFollowsTheBuildSettings) {
  auto none = updater_config("", "");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());

  auto set = updater_config("updates.example.com", minisign_key());
  ASSERT_TRUE(set) << set.error();
  ASSERT_TRUE(set->has_value());
  EXPECT_EQ((*set)->endpoints, std::vector<std::string>{"https://updates.example.com/update/latest.json"});
  EXPECT_EQ((*set)->pubkey.size(), 152u);

  EXPECT_FALSE(updater_config("", minisign_key()));                       // a key but no host
  EXPECT_FALSE(updater_config("updates.example.com/x", minisign_key()));  // the host is no host
  EXPECT_FALSE(updater_config("updates.example.com", minisign_key("RW")));
  EXPECT_FALSE(updater_config("updates.example.com", "not base64!"));
  EXPECT_FALSE(updater_config("updates.example.com", base64("one line only\n")));
}

TEST(AppConfig, DenyPatternsExpandTheirFolders) {
  fs::path root = fs::temp_directory_path() / ("vantor-config-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "real-home");
  fs::create_directory_symlink(root / "real-home", root / "home");

  PathVariables vars{root / "home", root / "data" / "com.zururezur.vantor"};
  auto patterns = expand_path_patterns(kAssetDenyTemplates, vars);
  const std::string home = (root / "home").string(), real = (root / "real-home").string();
  EXPECT_EQ(patterns, (std::vector<std::string>{
                          home + "/.ssh/**", real + "/.ssh/**", home + "/.gnupg/**", real + "/.gnupg/**",
                          (root / "data/com.zururezur.vantor").string() + "/webview/**"}));

  // No home: only the data folder's pattern; an unknown variable is a fault.
  EXPECT_EQ(expand_path_patterns(kAssetDenyTemplates, PathVariables{std::nullopt, fs::path("/d")}),
            std::vector<std::string>{"/d/webview/**"});
  std::string_view unknown[] = {"$TMP/**"};
  EXPECT_THROW(expand_path_patterns(unknown, vars), std::invalid_argument);
  fs::remove_all(root);
}
