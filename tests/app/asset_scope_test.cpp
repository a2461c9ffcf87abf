#include "app/asset_scope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "config/app_config.h"
#include "media_server/media_file.h"

using namespace vantor::app;
namespace fs = std::filesystem;

TEST(AllowAssetPath, ChecksThePathBeforeAdding) {
  struct Case {
    const char* path;
    const char* error;  // null: accepted
  } cases[] = {
      {"/media/show/clip.mp4", nullptr},
      {"/media/./show/clip.mp4", nullptr},
      {"/does/not/exist.mov", nullptr},
      {"/media/../etc/passwd", "Path traversal not allowed"},
      {"/media/show/..", "Path traversal not allowed"},
      {"relative/clip.mp4", "Path must be absolute"},
      {"../clip.mp4", "Path must be absolute"},
      {"", "Path must be absolute"},
      {"C:\\media\\clip.mp4", "Path must be absolute"},
  };
  for (const auto& c : cases) {
    AssetScope scope({});
    auto answer = allow_asset_path(scope, c.path);
    if (c.error == nullptr) {
      ASSERT_TRUE(answer) << c.path;
      EXPECT_TRUE(answer->is_null());
      EXPECT_TRUE(scope.is_allowed(c.path)) << c.path;
    } else {
      ASSERT_FALSE(answer) << c.path;
      EXPECT_EQ(answer.error(), c.error) << c.path;
    }
  }
}

class AssetScopeOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::weakly_canonical(fs::temp_directory_path()) / ("vantor-scope-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* dir : {"home/.ssh", "home/.gnupg", "home/media", "data/webview"})
      fs::create_directories(root_ / dir);
    for (const char* file : {"home/.ssh/id_ed25519", "home/media/clip.mp4", "data/webview/cookies"})
      std::ofstream(root_ / file) << "x";
    vantor::config::PathVariables vars{root_ / "home", root_ / "data"};
    deny_ = vantor::config::expand_path_patterns(vantor::config::kAssetDenyTemplates, vars);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  std::vector<std::string> deny_;
};

TEST_F(AssetScopeOnDisk, AdmitsOnlyWhatWasAllowedAsWrittenUnlessItIsDenied) {
  AssetScope scope(deny_);
  const fs::path clip = root_ / "home/media/clip.mp4";
  EXPECT_FALSE(scope.is_allowed(clip)) << "nothing is allowed at start";
  for (const char* file :
       {"home/.ssh/id_ed25519", "home/.gnupg/pubring.kbx", "data/webview/cookies", "home/media/clip.mp4"})
    ASSERT_TRUE(allow_asset_path(scope, (root_ / file).string()));
  EXPECT_TRUE(scope.is_allowed(clip));
  EXPECT_TRUE(scope.is_allowed(root_ / "home/media/./clip.mp4"));
  EXPECT_FALSE(scope.is_allowed(root_ / "home/media/other.mp4"));
  EXPECT_FALSE(scope.is_allowed(root_ / "home/.ssh/id_ed25519"));
  EXPECT_FALSE(scope.is_allowed(root_ / "home/.gnupg/pubring.kbx"));
  EXPECT_FALSE(scope.is_allowed(root_ / "data/webview/cookies"));
  EXPECT_FALSE(scope.is_allowed("home/media/clip.mp4"));
}

// The deny rules on what an open really gives, whichever admitted path led there.
TEST_F(AssetScopeOnDisk, DeniesWhatTheOpenGivesThroughLinksOfEitherKind) {
  AssetScope scope(deny_);
  const fs::path key = root_ / "home/.ssh/id_ed25519";
  fs::create_symlink(key, root_ / "home/media/innocent.mp4");
  fs::create_directory_symlink(root_ / "home/.ssh", root_ / "home/media/keys");
  fs::create_hard_link(key, root_ / "home/media/hard.mp4");
  fs::create_hard_link(root_ / "home/media/clip.mp4", root_ / "clip-twin.mp4");
  fs::create_symlink(root_ / "home/media/clip.mp4", root_ / "clip-link.mp4");
  const std::pair<const char*, bool> cases[] = {
      {"home/media/clip.mp4", false},   {"clip-link.mp4", false},        {"clip-twin.mp4", false},
      {"home/media/innocent.mp4", true}, {"home/media/keys/id_ed25519", true}, {"home/media/hard.mp4", true},
      {"data/webview/cookies", true},
  };
  for (const auto& [name, denied] : cases) {
    SCOPED_TRACE(name);
    auto opened = vantor::media_server::open_media_file((root_ / name).string());
    ASSERT_TRUE(opened);
    const auto& file = opened->identity();
    EXPECT_EQ(scope.is_denied_file(file.real_path, file.device, file.inode, file.links), denied);
  }
}

TEST_F(AssetScopeOnDisk, AddsAndChecksFromSeveralThreads) {
  AssetScope scope(deny_);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const fs::path p = root_ / ("home/media/" + std::to_string(t) + "-" + std::to_string(i) + ".mp4");
        scope.allow(p);
        EXPECT_TRUE(scope.is_allowed(p));
      }
    });
  for (auto& t : threads) t.join();
}
