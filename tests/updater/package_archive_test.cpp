#include "updater/package_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vantor::updater {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// One ustar member: header and data padded to whole blocks.
Bytes member(std::string_view name, std::string_view data, char type = '0', unsigned mode = 0644,
             std::string_view link = "",
             std::string_view magic = std::string_view("ustar\0"
                                                       "00",
                                                       8)) {
  Bytes block(512, 0);
  auto put = [&](std::size_t at, std::string_view text) {
    std::memcpy(block.data() + at, text.data(), text.size());
  };
  auto octal = [&](std::size_t at, std::size_t width, unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "%0*llo", static_cast<int>(width - 1), value);
    put(at, text);
  };
  put(0, name);
  octal(100, 8, mode);
  octal(108, 8, 0);
  octal(116, 8, 0);
  octal(124, 12, data.size());
  octal(136, 12, 0);
  block[156] = static_cast<std::uint8_t>(type);
  put(157, link);
  put(257, magic);
  std::memset(block.data() + 148, ' ', 8);
  unsigned sum = 0;
  for (auto b : block) sum += b;
  std::snprintf(reinterpret_cast<char*>(block.data() + 148), 8, "%06o", sum);
  Bytes out = block;
  out.insert(out.end(), data.begin(), data.end());
  out.resize((out.size() + 511) / 512 * 512, 0);
  return out;
}

Bytes archive(std::initializer_list<Bytes> members) {
  Bytes out;
  for (const auto& m : members) out.insert(out.end(), m.begin(), m.end());
  out.resize(out.size() + 1024, 0);
  return out;
}

std::string text(std::span<const std::uint8_t> data) { return {data.begin(), data.end()}; }

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& path, std::string_view content) {
  std::ofstream(path, std::ios::binary) << content;
}

TEST(ReadPackage, ListsFilesAndFoldersWithCleanNames) {
  auto bytes = archive({member("./vantor", "new program", '0', 0755), member("resources/", "", '5', 0755),
                        member("resources/readme.txt", "hello", '0', 0644)});
  auto entries = read_package(bytes);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].path, "vantor");
  EXPECT_TRUE((*entries)[0].executable);
  EXPECT_EQ(text((*entries)[0].data), "new program");
  EXPECT_EQ((*entries)[1].path, "resources");
  EXPECT_TRUE((*entries)[1].directory);
  EXPECT_EQ((*entries)[2].path, "resources/readme.txt");
  EXPECT_FALSE((*entries)[2].executable);
  EXPECT_EQ(text((*entries)[2].data), "hello");
}

TEST(ReadPackage, TheProgramStaysExecutableAndGnuHeadersAreRead) {
  auto entries =
      read_package(archive({member("vantor", "x", '0', 0644, "", std::string_view("ustar  \0", 8))}));
  ASSERT_TRUE(entries) << entries.error();
  EXPECT_TRUE((*entries)[0].executable);
}

TEST(ReadPackage, RefusesWhatCouldReachOutsideOrIsNotAPlainFile) {
  const auto program = member("vantor", "p", '0', 0755);
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  Bytes bad_checksum = archive({program});
  bad_checksum[0] ^= 1;
  Bytes truncated = member("vantor", std::string(2000, 'x'));
  truncated.resize(1024);
  Bytes not_ustar = archive({member("vantor", "p", '0', 0755, "", std::string_view("\0\0\0\0\0\0\0\0", 8))});
  const Case cases[] = {
      {"parent", archive({program, member("../evil", "x")}), "refused entry name"},
      {"nested_parent", archive({program, member("resources/../../evil", "x")}), "refused entry name"},
      {"absolute", archive({program, member("/etc/evil", "x")}), "refused entry name"},
      {"symlink", archive({program, member("resources", "", '2', 0777, "/etc")}), "only files and folders"},
      {"hardlink", archive({program, member("copy", "", '1', 0644, "/etc/passwd")}),
       "only files and folders"},
      {"fifo", archive({program, member("pipe", "", '6')}), "only files and folders"},
      {"pax_header", archive({member("pax", "30 path=../../../tmp/evil\n", 'x'), program}),
       "only files and folders"},
      {"gnu_long_name", archive({member("././@LongLink", "../evil", 'L'), program}),
       "only files and folders"},
      {"program_as_folder", archive({member("vantor/", "", '5')}), "no `vantor`"},
      {"program_below_top", archive({member("bin/vantor", "p", '0', 0755)}), "no `vantor`"},
      {"empty", archive({}), "no `vantor`"},
      {"duplicate", archive({program, member("./vantor", "q", '0', 0755)}), "duplicate entry"},
      {"bad_checksum", bad_checksum, "damaged archive header"},
      {"truncated", truncated, "truncated entry"},
      {"not_ustar", not_ustar, "not a ustar archive"},
  };
  for (const auto& c : cases) {
    auto entries = read_package(c.bytes);
    ASSERT_FALSE(entries) << c.name;
    EXPECT_NE(entries.error().find(c.error), std::string::npos) << c.name << ": " << entries.error();
  }
}

class InstallPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("vantor-install-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    install = root / "app";
    outside = root / "outside";
    fs::create_directories(install / "resources");
    fs::create_directories(outside);
    write(install / "vantor", "old program");
    fs::permissions(install / "vantor", fs::perms(0755));
  }
  void TearDown() override { fs::remove_all(root); }

  std::vector<std::string> leftovers() const {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.path().filename().string().find(".update-") != std::string::npos) found.push_back(e.path());
    return found;
  }

  fs::path root, install, outside;
};

TEST_F(InstallPackage, ReplacesTheProgramByRenameAndAddsItsFiles) {
  // A second name for the old program shows that its file was replaced, not written over: a
  // running program keeps its intact image.
  fs::create_hard_link(install / "vantor", root / "running-image");
  auto bytes = archive({member("vantor", "new program", '0', 0755), member("resources/", "", '5', 0755),
                        member("resources/readme.txt", "hello", '0', 0600), member("lib/data.bin", "d")});
  auto entries = read_package(bytes);
  ASSERT_TRUE(entries);
  auto installed = install_package(*entries, install);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(read(install / "vantor"), "new program");
  EXPECT_EQ(read(root / "running-image"), "old program");
  EXPECT_EQ(fs::status(install / "vantor").permissions() & fs::perms::all, fs::perms(0755));
  EXPECT_EQ(read(install / "resources" / "readme.txt"), "hello");
  EXPECT_EQ(fs::status(install / "resources" / "readme.txt").permissions() & fs::perms::all, fs::perms(0644));
  EXPECT_EQ(read(install / "lib" / "data.bin"), "d");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(InstallPackage, ASymlinkedFolderIsNotFollowedAndTheProgramStaysAsItWas) {
  fs::create_directory_symlink(outside, install / "lib");
  auto bytes = archive({member("vantor", "new program", '0', 0755), member("lib/evil.so", "x")});
  auto entries = read_package(bytes);
  ASSERT_TRUE(entries);
  auto installed = install_package(*entries, install);
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("lib/evil.so"), std::string::npos) << installed.error();
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_EQ(read(install / "vantor"), "old program");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(InstallPackage, AFailureWhileStagingLeavesEveryFileAsItWas) {
  write(install / "resources" / "readme.txt", "old readme");
  write(install / "data", "a file where the package wants a folder");
  auto bytes = archive({member("resources/readme.txt", "new readme"),
                        member("vantor", "new program", '0', 0755), member("data/more.txt", "x")});
  auto entries = read_package(bytes);
  ASSERT_TRUE(entries);
  ASSERT_FALSE(install_package(*entries, install));
  EXPECT_EQ(read(install / "vantor"), "old program");
  EXPECT_EQ(read(install / "resources" / "readme.txt"), "old readme");
  EXPECT_TRUE(leftovers().empty());
}

}  // namespace
}  // namespace vantor::updater
