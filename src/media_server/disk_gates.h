#pragma once
// Turns of the file lane, counted per disk: a disk that stalls holds at most its share of the
// lane's threads, and the requests for files on other disks go on.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::media_server {

struct Disk {
  std::uint64_t id = 0;  // the mount's device (major and minor number, as in st_dev); 0: unknown
  // A file system on a local block device or in memory, whose open reads nothing once the path
  // is in the kernel's lookup cache (network and FUSE file systems may ask their server).
  bool local = false;
  friend bool operator==(const Disk&, const Disk&) = default;
};

struct Mount {
  std::string point;  // the mount point
  Disk disk;
};

// The mounts that the lines of /proc/self/mountinfo name, in their order.
std::vector<Mount> parse_mount_table(std::string_view mountinfo);

// The disk of the mount whose mount point heads `path` the longest (of two on the same point, the
// later, which hides the other); an unknown one when none does.
Disk disk_of_path(const std::vector<Mount>& mounts, std::string_view path);

// disk_of_path of this process's mount table, read again at most once a second. Reads no disk.
Disk disk_of(std::string_view path);

class DiskGates {
  using Slots = boost::asio::experimental::concurrent_channel<void(boost::system::error_code)>;

 public:
  // Ends the turn when it goes.
  class Turn {
   public:
    explicit Turn(std::shared_ptr<Slots> slots) : slots_(std::move(slots)) {}
    Turn(Turn&&) noexcept = default;
    Turn& operator=(Turn&&) = delete;
    ~Turn();

   private:
    std::shared_ptr<Slots> slots_;
  };

  DiskGates(boost::asio::any_io_executor executor, std::size_t per_disk);

  // Waits, without holding a thread, until fewer than `per_disk` turns of `disk` are taken.
  boost::asio::awaitable<Turn> enter(std::uint64_t disk);

 private:
  boost::asio::any_io_executor executor_;
  const std::size_t per_disk_;
  std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Slots>> gates_;  // guarded by mutex_
};

}  // namespace vantor::media_server
