#include "updater/release_manifest.h"

#include <gtest/gtest.h>

#include "test_signer.h"

namespace vantor::updater {
namespace {

const config::Version kRunning{1, 11, 0};

TEST(CompareVersions, ComparesEachPartAsANumber) {
  struct Case {
    config::Version a, b;
    int expected;
  };
  for (const auto& c :
       {Case{{1, 11, 0}, {1, 12, 0}, -1}, Case{{1, 11, 0}, {1, 11, 0}, 0}, Case{{1, 10, 9}, {1, 11, 0}, -1},
        Case{{2, 0, 0}, {1, 99, 99}, 1}, Case{{1, 11, 10}, {1, 11, 9}, 1}, Case{{1, 100, 0}, {1, 11, 0}, 1},
        Case{{0, 0, 1}, {0, 0, 0}, 1}})
    EXPECT_EQ(compare_versions(c.a, c.b), c.expected)
        << c.a.major << "." << c.a.minor << "." << c.a.patch << " vs " << c.b.major << "." << c.b.minor << "."
        << c.b.patch;
}

std::string manifest(std::string_view version, std::string_view platform_entry) {
  return R"({"version":")" + std::string(version) +
         R"(","notes":"Fixes\n<b>more</b>","pub_date":"2026-12-01T10:00:00Z",)" + R"("platforms":{)" +
         std::string(platform_entry) + "}}";
}

std::string entry(std::string_view url, std::string_view signature_base64) {
  return R"("linux-x86_64":{"url":")" + std::string(url) + R"(","signature":")" +
         std::string(signature_base64) + R"("})";
}

TEST(NewerRelease, ANewerReleaseCarriesItsPackageAndDecodedSignature) {
  auto signature = "untrusted comment: x\nRWQ=\ntrusted comment: y\nRWQ=\n";
  auto release = newer_release(
      manifest("1.12.0", entry("https://updates.example/vantor-1.12.0.tar", testing::base64(signature))),
      kRunning);
  ASSERT_TRUE(release) << release.error();
  ASSERT_TRUE(release->has_value());
  EXPECT_EQ((*release)->version, "1.12.0");
  EXPECT_EQ((*release)->parsed_version, (config::Version{1, 12, 0}));
  EXPECT_EQ((*release)->notes, "Fixes\n<b>more</b>");
  EXPECT_EQ((*release)->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ((*release)->url, "https://updates.example/vantor-1.12.0.tar");
  EXPECT_EQ((*release)->signature, signature);
}

TEST(NewerRelease, NotesAndDateMayBeAbsent) {
  auto release =
      newer_release(R"({"version":"1.12.0","platforms":{)" + entry("https://h/p", "c2ln") + "}}", kRunning);
  ASSERT_TRUE(release && release->has_value());
  EXPECT_EQ((*release)->notes, "");
  EXPECT_FALSE((*release)->pub_date);
}

TEST(NewerRelease, TheSameOrAnOlderVersionIsNoOffer) {
  for (auto version : {"1.11.0", "1.10.99", "0.99.0"}) {
    auto release = newer_release(manifest(version, entry("https://h/p", "c2ln")), kRunning);
    ASSERT_TRUE(release) << version << ": " << release.error();
    EXPECT_FALSE(release->has_value()) << version;
  }
  // An older release need not describe a package at all.
  auto bare = newer_release(R"({"version":"1.0.0"})", kRunning);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->has_value());
}

TEST(NewerRelease, RefusesManifestsThatCannotBeOffered) {
  struct Case {
    std::string json;
    const char* error;
  };
  for (const auto& c : {
           Case{"not json", "not a JSON object"},
           Case{"[1]", "not a JSON object"},
           Case{R"({"platforms":{}})", "no version"},
           Case{manifest("1.12", entry("https://h/p", "c2ln")), "invalid version"},
           Case{manifest("v1.12.0", entry("https://h/p", "c2ln")), "invalid version"},
           Case{manifest("1.12.0-beta", entry("https://h/p", "c2ln")), "invalid version"},
           Case{manifest("1.12.0", R"("windows-x86_64":{"url":"https://h/p","signature":"c2ln"})"),
                "no release for linux-x86_64"},
           Case{manifest("1.12.0", R"("linux-x86_64":{"signature":"c2ln"})"), "no package url"},
           Case{manifest("1.12.0", R"("linux-x86_64":{"url":"https://h/p"})"), "no signature"},
           Case{manifest("1.12.0", entry("https://h/p", "%%%")), "signature: invalid Base64"},
       }) {
    auto release = newer_release(c.json, kRunning);
    ASSERT_FALSE(release) << c.json;
    EXPECT_NE(release.error().find(c.error), std::string::npos) << c.json << " -> " << release.error();
  }
}

}  // namespace
}  // namespace vantor::updater
