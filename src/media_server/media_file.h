#pragma once
// A media file opened for one answer, and the kernel copy of its bytes to a socket.
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

namespace vantor::media_server {

enum class OpenFailure {
  not_found,    // no such entry, no access to it, or not a regular file: 404 "File not found"
  cannot_open,  // the entry is a regular file that cannot be opened: 500 "Cannot open file"
};

// Owns a read-only descriptor of a regular file. Move-only; closes on destruction.
class MediaFile {
 public:
  MediaFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  MediaFile(MediaFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
  MediaFile& operator=(MediaFile&&) = delete;
  ~MediaFile();

  int fd() const { return fd_; }
  // The size when the file was opened; the file may shrink or grow afterwards.
  std::uint64_t size() const { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
};

// Opens without blocking (a FIFO or a device must not hold the caller) and keeps only regular
// files, checked on the opened descriptor.
std::expected<MediaFile, OpenFailure> open_media_file(const std::string& path);

enum class SendStatus { sent, would_block, end_of_file, failed };

struct SendOutcome {
  SendStatus status;
  std::uint64_t bytes = 0;  // bytes sent when status is `sent`
};

// Copies up to `count` bytes of `file` from `offset` to the non-blocking socket `socket_fd`,
// advancing `offset`. `end_of_file` means that the file now ends before `offset`.
SendOutcome send_file_some(int socket_fd, const MediaFile& file, std::uint64_t& offset, std::uint64_t count);

}  // namespace vantor::media_server
