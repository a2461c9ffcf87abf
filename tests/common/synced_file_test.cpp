#include "common/synced_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

class ReplaceFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantor-replace-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "project");
    fs::create_directories(dir_ / "private");
    victim_ = dir_ / "private" / "keys";
    std::ofstream(victim_) << "secret";
    fs::permissions(victim_, fs::perms::owner_read | fs::perms::owner_write);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The victim as it was: its text, its mode and its one name.
  void expect_victim_untouched() {
    EXPECT_EQ(slurp(victim_), "secret");
    struct stat st;
    ASSERT_EQ(::stat(victim_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }

  fs::path dir_, victim_;
};

// Another account that can write the project folder plants links at the names that a save could
// use for its temporary file, the first two it will try among them: the save takes a third, and
// neither the links nor the file behind them change.
TEST_F(ReplaceFile, LinksPlantedAtTemporaryNamesLeaveTheirTargetUntouched) {
  const fs::path target = dir_ / "project" / "show.vantor";
  std::ofstream(target) << "old";
  fs::create_symlink(victim_, dir_ / "project" / ".show.vantor.tmp-first");
  fs::create_hard_link(victim_, dir_ / "project" / ".show.vantor.tmp-second");
  std::vector<std::string> names = {"first", "second", "third"};
  std::size_t next = 0;

  ASSERT_TRUE(vantor::replace_file_synced(target, "new", 0644u, [&] { return names.at(next++); }));
  EXPECT_EQ(next, 3u);
  expect_victim_untouched();
  EXPECT_EQ(fs::hard_link_count(victim_), 2u);
  EXPECT_TRUE(fs::is_symlink(dir_ / "project" / ".show.vantor.tmp-first"));
  EXPECT_FALSE(fs::is_symlink(target)) << "the project file stays a file of its own";
  EXPECT_EQ(slurp(target), "new");
  EXPECT_FALSE(fs::exists(dir_ / "project" / ".show.vantor.tmp-third"));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "the mode is the one asked for, set on the descriptor";
}

TEST_F(ReplaceFile, TheRandomNamesAreNotThePredictableOne) {
  // The name the old save used, and a second random name, never the same twice.
  const fs::path target = dir_ / "project" / "show.vantor";
  fs::create_symlink(victim_, dir_ / "project" / ("show.vantor.tmp-" + std::to_string(::getpid())));
  ASSERT_TRUE(vantor::replace_file_synced(target, "new"));
  expect_victim_untouched();
  EXPECT_EQ(slurp(target), "new");
  EXPECT_NE(vantor::random_name_suffix(), vantor::random_name_suffix());
}

TEST_F(ReplaceFile, AFailedReplaceLeavesNoTemporaryFile) {
  // A folder cannot be replaced by a file: the rename fails after the text was written.
  const fs::path target = dir_ / "project" / "folder";
  fs::create_directories(target / "inside");
  EXPECT_FALSE(vantor::replace_file_synced(target, "x", std::nullopt, [] { return std::string("only"); }));
  EXPECT_FALSE(fs::exists(dir_ / "project" / ".folder.tmp-only"));
  EXPECT_TRUE(fs::is_directory(target / "inside"));
  // Every name taken: refused, and nothing written.
  fs::create_symlink(victim_, dir_ / "project" / ".x.tmp-same");
  EXPECT_FALSE(vantor::replace_file_synced(dir_ / "project" / "x", "x", std::nullopt, [] { return std::string("same"); }));
  expect_victim_untouched();
  EXPECT_FALSE(fs::exists(dir_ / "project" / "x"));
}

}  // namespace
