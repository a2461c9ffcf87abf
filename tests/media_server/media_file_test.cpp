#include "media_server/media_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

namespace vantor::media_server {
namespace {

namespace fs = std::filesystem;

// The open made without the file lane: a file just written is in the lookup cache; what the file
// lane's open would refuse is left to it.
TEST(OpenCachedMediaFile, OpensACachedRegularFileAndLeavesTheRestToTheFileLane) {
  const fs::path dir = fs::temp_directory_path() / ("vantor-media-file-" + std::to_string(::getpid()));
  fs::create_directories(dir / "folder.mp4");
  std::ofstream(dir / "clip.mp4") << "12345";
  fs::create_symlink(dir / "clip.mp4", dir / "link.mp4");
  ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);

  // Renames elsewhere in the system while a path is walked can make a cached-only open give up (the
  // file lane then opens): tries for up to 5 s.
  std::optional<MediaFile> file;
  for (int attempt = 0; attempt < 1000 && !file; ++attempt) {
    if (auto opened = open_cached_media_file((dir / "clip.mp4").string())) {
      file.emplace(std::move(*opened));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ASSERT_TRUE(file);
  const std::string real = (fs::canonical(dir) / "clip.mp4").string();
  EXPECT_EQ(file->size(), 5u);
  EXPECT_EQ(file->identity().real_path, real);
  EXPECT_EQ(file->identity().links, 1u);
  // Through a link, it is what the link leads to, when the walk is cached (its target, absolute,
  // is walked again).
  if (auto linked = open_cached_media_file((dir / "link.mp4").string())) {
    EXPECT_EQ(linked->identity().real_path, real);
  }
  for (const char* name : {"folder.mp4", "pipe.mp4", "gone.mp4"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(open_cached_media_file((dir / name).string()));
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace vantor::media_server
