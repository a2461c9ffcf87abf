#include "media_server/media_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::media_server {

MediaFile::~MediaFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<MediaFile, OpenFailure> open_media_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // A regular file that cannot be opened (no read permission) is a fault of its own; anything
    // else (nothing there, no way to it) is "not found".
    struct stat info {};
    const bool regular = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    return std::unexpected(regular ? OpenFailure::cannot_open : OpenFailure::not_found);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(OpenFailure::not_found);
  }
  return MediaFile(fd, static_cast<std::uint64_t>(info.st_size));
}

SendOutcome send_file_some(int socket_fd, const MediaFile& file, std::uint64_t& offset, std::uint64_t count) {
  for (;;) {
    auto position = static_cast<off_t>(offset);
    const ssize_t sent = ::sendfile(socket_fd, file.fd(), &position, count);
    if (sent > 0) {
      offset = static_cast<std::uint64_t>(position);
      return {SendStatus::sent, static_cast<std::uint64_t>(sent)};
    }
    if (sent == 0) return {SendStatus::end_of_file};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {SendStatus::would_block};
    return {SendStatus::failed};
  }
}

}  // namespace vantor::media_server
