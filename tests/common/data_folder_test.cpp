#include "common/data_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;
using vantor::DataRoots;

TEST(DataFolder, RootOrder) {
  struct Case {
    DataRoots roots;
    const char* expected;  // nullptr: "HOME not set"
  } cases[] = {
      {{"/x/data", "/home/u"}, "/x/data/com.zururezur.vantor"},
      {{"relative", "/home/u"}, "/home/u/.local/share/com.zururezur.vantor"},
      {{"", "/home/u"}, "/home/u/.local/share/com.zururezur.vantor"},
      {{std::nullopt, "/home/u"}, "/home/u/.local/share/com.zururezur.vantor"},
      {{std::nullopt, "home"}, nullptr},
      {{std::nullopt, std::nullopt}, nullptr},
      {{"", ""}, nullptr},
  };
  for (const auto& c : cases) {
    auto path = vantor::data_dir_path(c.roots);
    if (c.expected) {
      ASSERT_TRUE(path) << path.error();
      EXPECT_EQ(path->string(), c.expected);
    } else {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error(), "HOME not set");
    }
  }
}

TEST(DataFolder, CreatesMissingParentsAndRefusesAFileInItsPlace) {
  auto root = fs::temp_directory_path() / ("vantor-data-" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto made = vantor::data_dir({(root / "a/b").string(), std::nullopt});
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(fs::is_directory(*made));

  auto blocked_root = root / "blocked";
  fs::create_directories(blocked_root);
  std::ofstream(blocked_root / "com.zururezur.vantor") << "x";
  auto blocked = vantor::data_dir({blocked_root.string(), std::nullopt});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().rfind("Failed to create data dir: ", 0), 0u) << blocked.error();
  fs::remove_all(root);
}

// Not a fixed shared name that another account could have made first: a new folder each time,
// that only this user can enter.
TEST(DataFolder, TheFallbackFolderIsFreshAndPrivate) {
  auto first = vantor::private_temp_folder("vantor-test");
  auto second = vantor::private_temp_folder("vantor-test");
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(fs::status(*first).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::remove_all(*first);
  fs::remove_all(*second);
}
