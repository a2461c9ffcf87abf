#include "media_server/disk_gates.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

namespace vantor::media_server {
namespace {

TEST(DiskOfPath, TakesTheLongestMountPointThatHeadsThePathAndTheLastOnTheSamePoint) {
  const std::string mountinfo =
      "25 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "30 25 0:27 / /dev/shm rw - tmpfs tmpfs rw\n"
      "31 25 0:31 / /dev/shm rw - tmpfs tmpfs rw\n"
      "40 25 0:50 / /mnt/nas rw - nfs4 server:/ rw\n"
      "41 25 8:17 / /mnt/usb\\040stick rw - vfat /dev/sdb1 rw\n"
      "not a mount line\n";
  const std::pair<const char*, std::uint64_t> cases[] = {
      {"/home/u/clip.mp4", makedev(254, 0)},
      {"/dev/shm/clip.mp4", makedev(0, 31)},  // the later mount hides the earlier
      {"/mnt/nas/show/clip.mp4", makedev(0, 50)},
      {"/mnt/nas", makedev(0, 50)},
      {"/mnt/nasty/clip.mp4", makedev(254, 0)},  // a longer name is not inside the mount
      {"/mnt/usb stick/clip.mp4", makedev(8, 17)},
      {"relative/clip.mp4", 0},
  };
  for (const auto& [path, disk] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(disk_of_path(mountinfo, path), disk);
  }
  EXPECT_EQ(disk_of_path("", "/a"), 0u);
}

}  // namespace
}  // namespace vantor::media_server
