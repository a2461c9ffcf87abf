#include "app/asset_scope.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "config/app_config.h"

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

TEST_F(AssetScopeOnDisk, DenyPatternsWinOverAllowedPaths) {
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

TEST_F(AssetScopeOnDisk, LinksAreJudgedByWhereTheyLead) {
  AssetScope scope(deny_);
  const fs::path key_link = root_ / "home/media/innocent.mp4";
  const fs::path folder_link = root_ / "home/media/keys";
  fs::create_symlink(root_ / "home/.ssh/id_ed25519", key_link);
  fs::create_directory_symlink(root_ / "home/.ssh", folder_link);
  ASSERT_TRUE(allow_asset_path(scope, key_link.string()));
  ASSERT_TRUE(allow_asset_path(scope, (folder_link / "id_ed25519").string()));
  EXPECT_FALSE(scope.is_allowed(key_link));
  EXPECT_FALSE(scope.is_allowed(folder_link / "id_ed25519"));

  // A link to an ordinary media file is fine, reached either way.
  const fs::path clip_link = root_ / "clip-link.mp4";
  fs::create_symlink(root_ / "home/media/clip.mp4", clip_link);
  ASSERT_TRUE(allow_asset_path(scope, clip_link.string()));
  EXPECT_TRUE(scope.is_allowed(clip_link));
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
