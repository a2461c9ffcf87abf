#include "shell/fs_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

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

// None of these may block the calling thread or read without end: each answers at once with an
// error that names what the path is.
TEST(FsModule, ReadRefusesWhatIsNotARegularFile) {
  auto dir = fs::temp_directory_path() / ("vantor-fs-kinds-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer ever comes
  struct Case {
    std::string path;
    std::string kind;
  } cases[] = {{"/dev/zero", "a device"}, {(dir / "fifo").string(), "a FIFO"}, {(dir / "folder").string(), "a folder"}};
  for (const auto& c : cases) {
    auto read = fs_read_text_file(c.path);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(read.error(), "failed to read file at path: " + c.path + ": " + c.kind + ", not a regular file");
  }
  EXPECT_FALSE(fs_write_text_file((dir / "fifo").string(), "x")) << "a FIFO is not replaced by a file";
  EXPECT_EQ(fs::status(dir / "fifo").type(), fs::file_type::fifo);
  fs::remove_all(dir);
}

TEST(FsModule, ReadRefusesAFileAboveTheCap) {
  auto file = fs::temp_directory_path() / ("vantor-fs-cap-" + std::to_string(::getpid()));
  std::ofstream(file) << std::string(1025, 'a');
  EXPECT_EQ(fs_read_text_file(file.string(), 1025).value().size(), 1025u);
  EXPECT_EQ(fs_read_text_file(file.string(), 1024).error(),
            "failed to read file at path: " + file.string() + ": larger than 1024 bytes");
  fs::remove(file);
}

// The scope sees the path as given and as its links resolve: a link into a denied folder is
// refused like the folder itself.
TEST(FsModule, TheScopeDecidesOnTheGivenAndTheResolvedPath) {
  auto dir = fs::temp_directory_path() / ("vantor-fs-scope-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / ".ssh");
  fs::create_symlink(dir / ".ssh", dir / "keys");
  const std::string denied = (dir / ".ssh").string() + "/";
  ScopeCheck scope = [&](std::string_view path) { return !path.starts_with(denied); };
  for (const auto& path : {dir / ".ssh/id_rsa", dir / "keys/id_rsa", dir / "projects/../.ssh/authorized_keys"})
    EXPECT_EQ(fs_admit(path.string(), scope).error(), "forbidden path: " + path.string());
  EXPECT_TRUE(fs_admit((dir / "show.vantor").string(), scope));
  EXPECT_TRUE(fs_admit((dir / ".ssh/id_rsa").string(), ScopeCheck{})) << "no scope: every path";
  fs::remove_all(dir);
}
