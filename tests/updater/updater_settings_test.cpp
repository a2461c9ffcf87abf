#include <gtest/gtest.h>

#include <cstdlib>

#include "updater/updater.h"

namespace vantor::updater {
namespace {

TEST(UpdaterSettings, TheEnvironmentRedirectsUpdatesOnlyUnderAutomation) {
  config::UpdaterConfig config{{"https://updates.example/update/latest.json"}, "key"};
  config::Identity identity;
  identity.version = "1.11.0";
  identity.parsed_version = {1, 11, 0};
  ::setenv("VANTOR_UPDATE_ENDPOINT", "https://127.0.0.1:8443/update/latest.json", 1);
  ::setenv("VANTOR_UPDATE_CA_FILE", "/tmp/test-ca.pem", 1);

  auto normal = updater_settings(config, identity, false);
  EXPECT_EQ(normal.endpoint, "https://updates.example/update/latest.json");
  EXPECT_FALSE(normal.extra_ca_file);

  auto automated = updater_settings(config, identity, true);
  EXPECT_EQ(automated.endpoint, "https://127.0.0.1:8443/update/latest.json");
  EXPECT_EQ(automated.extra_ca_file, std::filesystem::path("/tmp/test-ca.pem"));
  EXPECT_EQ(automated.running_version, "1.11.0") << "the compared version stays the build's";
  EXPECT_EQ(automated.parsed_running_version, (config::Version{1, 11, 0}));

  ::unsetenv("VANTOR_UPDATE_ENDPOINT");
  ::unsetenv("VANTOR_UPDATE_CA_FILE");
}

}  // namespace
}  // namespace vantor::updater
