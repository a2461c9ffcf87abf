#pragma once
// A media file opened for one answer, and the kernel copy of its bytes to a socket.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vantor::media_server {

enum class OpenFailure {
  not_found,    // no such entry, no access to it, or not a regular file: 404 "File not found"
  cannot_open,  // the entry is a regular file that cannot be opened: 500 "Cannot open file"
};

// What was really opened, read from the descriptor itself: the deny rules judge this, not the
// path the request named, which links could have made lead elsewhere by the time of the open.
struct FileIdentity {
  std::string real_path;  // the descriptor's path as the kernel gives it (/proc/self/fd/N)
  std::uint64_t device = 0, inode = 0;
  std::uint64_t links = 0;  // hard links to the inode
};

// Owns a read-only descriptor of a regular file. Move-only; closes on destruction.
class MediaFile {
 public:
  MediaFile(int fd, std::uint64_t size, FileIdentity identity)
      : fd_(fd), size_(size), identity_(std::move(identity)) {}
  MediaFile(MediaFile&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), size_(other.size_), identity_(std::move(other.identity_)) {}
  MediaFile& operator=(MediaFile&&) = delete;
  ~MediaFile();

  int fd() const { return fd_; }
  // The size when the file was opened; the file may shrink or grow afterwards.
  std::uint64_t size() const { return size_; }
  const FileIdentity& identity() const { return identity_; }

 private:
  int fd_;
  std::uint64_t size_;
  FileIdentity identity_;
};

// open(2)'s form; tests put in one that stalls as a hung disk does.
using FileOpener = std::function<int(const char* path, int flags)>;

// Opens without blocking on a FIFO or a device (they must not hold the caller), keeps only regular
// files, checked on the opened descriptor, and reads what was opened. Blocks while the disk does:
// call it on the file lane. An empty `opener` is open(2).
std::expected<MediaFile, OpenFailure> open_media_file(const std::string& path, const FileOpener& opener = {});

// The same open, made only if it needs no disk: every component of the path in the kernel's lookup
// cache (openat2 with RESOLVE_CACHED). Only for a local file system, whose open itself reads nothing
// (disk_gates.h). Empty whenever it cannot be done so, for whatever cause: the file lane's open
// then tells what is wrong.
std::optional<MediaFile> open_cached_media_file(const std::string& path);

enum class SendStatus { sent, would_block, end_of_file, failed };

struct SendOutcome {
  SendStatus status = SendStatus::failed;
  std::uint64_t bytes = 0;
};

// True when every page of the `count` bytes from `offset` is in the page cache, so that sending
// them reads no disk (a page may still be dropped just after). False when the kernel cannot tell.
bool is_in_page_cache(const MediaFile& file, std::uint64_t offset, std::uint64_t count);

// Copies up to `count` bytes of `file` from `offset` to the non-blocking socket `socket_fd`,
// advancing `offset`. `bytes` is what went; the status says why it stopped: `sent` once all `count`
// went, `would_block` when the socket is full, `end_of_file` when the file now ends before
// `offset`, `failed` for any other fault. Blocks while the disk does: call it on the file lane.
SendOutcome send_file_some(int socket_fd, const MediaFile& file, std::uint64_t& offset, std::uint64_t count);

}  // namespace vantor::media_server
