#include "media_server/disk_gates.h"

#include <gtest/gtest.h>

#include <sys/sysmacros.h>

namespace vantor::media_server {
namespace {

TEST(DiskOfPath, TakesTheLongestMountPointThatHeadsThePathAndTheLastOnTheSamePoint) {
  const std::vector<Mount> mounts = parse_mount_table(
      "25 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
      "30 25 0:27 / /dev/shm rw - tmpfs tmpfs rw\n"
      "31 25 0:31 / /dev/shm rw - tmpfs tmpfs rw\n"
      "40 25 0:50 / /mnt/nas rw - nfs4 server:/ rw\n"
      "41 25 8:17 / /mnt/usb\\040stick rw shared:5 master:2 - vfat /dev/sdb1 rw\n"
      "42 25 0:60 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
      "not a mount line\n");
  const Disk root{makedev(254, 0), true}, nas{makedev(0, 50), false};
  const std::pair<const char*, Disk> cases[] = {
      {"/home/u/clip.mp4", root},
      {"/dev/shm/clip.mp4", {makedev(0, 31), true}},  // the later mount hides the earlier
      {"/mnt/nas/show/clip.mp4", nas},
      {"/mnt/nas", nas},
      {"/mnt/nasty/clip.mp4", root},  // a longer name is not inside the mount
      {"/mnt/usb stick/clip.mp4", {makedev(8, 17), true}},
      {"/run/user/1000/gvfs/smb-share/clip.mp4", {makedev(0, 60), false}},
      {"relative/clip.mp4", {}},
  };
  for (const auto& [path, disk] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(disk_of_path(mounts, path), disk);
  }
  EXPECT_EQ(mounts.size(), 6u);
  EXPECT_EQ(disk_of_path(parse_mount_table(""), "/a"), Disk{});
}

}  // namespace
}  // namespace vantor::media_server
