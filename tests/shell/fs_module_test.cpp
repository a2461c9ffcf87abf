#include "shell/fs_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vantor::shell;

TEST(FsModule, WriteReplacesReadAndExists) {
  auto dir = fs::temp_directory_path() / ("vantor-fs-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  auto file = (dir / "show.vantor").string();

  EXPECT_EQ(fs_exists(file).value(), false);
  ASSERT_TRUE(fs_write_text_file(file, "first"));
  ASSERT_TRUE(fs_write_text_file(file, "caf\xC3\xA9 second"));
  EXPECT_EQ(fs_read_text_file(file).value(), "caf\xC3\xA9 second");
  EXPECT_EQ(fs_exists(file).value(), true);
  // Nothing is left beside the file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  std::ofstream(dir / "latin1.txt", std::ios::binary) << "caf\xE9";
  EXPECT_FALSE(fs_read_text_file((dir / "latin1.txt").string()));
  EXPECT_FALSE(fs_read_text_file((dir / "nothing").string()));
  // A folder cannot be replaced by a file: the write fails and the folder stays.
  fs::create_directories(dir / "folder");
  EXPECT_FALSE(fs_write_text_file((dir / "folder").string(), "x"));
  EXPECT_TRUE(fs::is_directory(dir / "folder"));
  EXPECT_FALSE(fs_write_text_file((dir / "no/such/dir/f").string(), "x"));
  fs::remove_all(dir);
}

TEST(FsModule, WriteKeepsPermissionsAndWritesThroughALink) {
  auto dir = fs::temp_directory_path() / ("vantor-fs-link-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "projects");
  auto real = dir / "projects" / "show.vantor";
  ASSERT_TRUE(fs_write_text_file(real.string(), "old"));
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, dir / "link.vantor");

  ASSERT_TRUE(fs_write_text_file((dir / "link.vantor").string(), "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.vantor"));
  EXPECT_EQ(fs_read_text_file(real.string()).value(), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  fs::remove_all(dir);
}
