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
#include <string_view>

namespace vantor::media_server {

// The device (major and minor number, as in st_dev) of the mount whose mount point heads `path`
// the longest, by the lines of /proc/self/mountinfo in `mountinfo`; 0 when none does.
std::uint64_t disk_of_path(std::string_view mountinfo, std::string_view path);

// disk_of_path of this process's mount table, read again at most once a second. Reads no disk.
std::uint64_t disk_of(std::string_view path);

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
