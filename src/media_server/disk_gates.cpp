#include "media_server/disk_gates.h"

#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/sysmacros.h>
#include <vector>

namespace vantor::media_server {
namespace {

// A mount point as mountinfo writes it: blank, tab, line feed and backslash as octal escapes.
std::string unescape_mount_point(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.size() - i > 3) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool is_local_file_system(std::string_view type) {
  constexpr std::string_view kLocal[] = {"ext2", "ext3", "ext4",  "xfs",   "btrfs",   "f2fs",    "jfs",
                                         "tmpfs", "ramfs", "vfat", "msdos", "exfat", "ntfs3", "hfsplus",
                                         "overlay"};
  for (std::string_view local : kLocal)
    if (type == local) return true;
  return false;
}

bool heads(std::string_view mount_point, std::string_view path) {
  if (mount_point == "/") return path.starts_with('/');
  return path.starts_with(mount_point) &&
         (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

}  // namespace

std::vector<Mount> parse_mount_table(std::string_view mountinfo) {
  std::vector<Mount> mounts;
  std::istringstream lines{std::string(mountinfo)};
  for (std::string line; std::getline(lines, line);) {
    // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw"
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point, field, type;
    if (!(fields >> id >> parent >> device >> root >> mount_point)) continue;
    while (fields >> field && field != "-") {  // optional fields up to the separator, then the type
    }
    fields >> type;
    unsigned major = 0, minor = 0;
    if (std::sscanf(device.c_str(), "%u:%u", &major, &minor) != 2) continue;
    mounts.push_back({unescape_mount_point(mount_point),
                      {static_cast<std::uint64_t>(makedev(major, minor)), is_local_file_system(type)}});
  }
  return mounts;
}

Disk disk_of_path(const std::vector<Mount>& mounts, std::string_view path) {
  const Mount* best = nullptr;
  for (const Mount& mount : mounts) {
    if (heads(mount.point, path) && (!best || mount.point.size() >= best->point.size())) best = &mount;
  }
  return best ? best->disk : Disk{};
}

Disk disk_of(std::string_view path) {
  using Clock = std::chrono::steady_clock;
  static std::mutex mutex;
  static std::shared_ptr<const std::vector<Mount>> mounts;  // guarded by mutex
  static Clock::time_point read_at{};
  std::shared_ptr<const std::vector<Mount>> current;
  {
    std::lock_guard lock(mutex);
    if (!mounts || Clock::now() - read_at > std::chrono::seconds(1)) {
      std::ifstream file("/proc/self/mountinfo");
      const std::string table{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
      mounts = std::make_shared<const std::vector<Mount>>(parse_mount_table(table));
      read_at = Clock::now();
    }
    current = mounts;
  }
  return disk_of_path(*current, path);
}

DiskGates::Turn::~Turn() {
  if (slots_) slots_->try_receive([](boost::system::error_code) {});
}

DiskGates::DiskGates(boost::asio::any_io_executor executor, std::size_t per_disk)
    : executor_(std::move(executor)), per_disk_(per_disk == 0 ? 1 : per_disk) {}

boost::asio::awaitable<DiskGates::Turn> DiskGates::enter(std::uint64_t disk) {
  std::shared_ptr<Slots> slots;
  {
    std::lock_guard lock(mutex_);
    auto& gate = gates_[disk];
    if (!gate) gate = std::make_shared<Slots>(executor_, per_disk_);
    slots = gate;
  }
  co_await slots->async_send(boost::system::error_code{}, boost::asio::use_awaitable);
  co_return Turn(std::move(slots));
}

}  // namespace vantor::media_server
