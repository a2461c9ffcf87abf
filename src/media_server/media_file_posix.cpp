#include "media_server/media_file.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantor::media_server {

MediaFile::~MediaFile() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// The path of what `fd` names, as the kernel keeps it; empty when it cannot be read.
std::string real_path_of(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::array<char, 4097> target{};
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
  return std::string(target.data(), static_cast<std::size_t>(n));
}

}  // namespace

namespace {

constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Keeps an opened descriptor if it names a regular file whose real path can be read.
std::expected<MediaFile, OpenFailure> take_opened(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return std::unexpected(OpenFailure::not_found);
  }
  std::string real = real_path_of(fd);
  if (real.empty()) {  // without it no deny rule could be checked
    ::close(fd);
    return std::unexpected(OpenFailure::cannot_open);
  }
  return MediaFile(fd, static_cast<std::uint64_t>(info.st_size),
                   {std::move(real), static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_nlink)});
}

}  // namespace

std::expected<MediaFile, OpenFailure> open_media_file(const std::string& path, const FileOpener& opener) {
  const int fd = opener ? opener(path.c_str(), kOpenFlags) : ::open(path.c_str(), kOpenFlags);
  if (fd < 0) {
    // A regular file that cannot be opened (no read permission) is a fault of its own; anything
    // else (nothing there, no way to it) is "not found".
    struct stat info {};
    const bool regular = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    return std::unexpected(regular ? OpenFailure::cannot_open : OpenFailure::not_found);
  }
  return take_opened(fd);
}

std::optional<MediaFile> open_cached_media_file(const std::string& path) {
  open_how how{};
  how.flags = kOpenFlags;
  how.resolve = RESOLVE_CACHED;  // EAGAIN where the lookup would have to read the disk
  const int fd = static_cast<int>(::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how));
  if (fd < 0) return std::nullopt;
  auto file = take_opened(fd);
  if (!file) return std::nullopt;
  return std::move(*file);
}

bool is_in_page_cache(const MediaFile& file, std::uint64_t offset, std::uint64_t count) {
  // cachestat(2), Linux 6.5; the C library's headers may not know it yet.
  constexpr long kCachestat = 451;
  struct {
    std::uint64_t offset, length;
  } range{offset, count};
  struct {
    std::uint64_t cached, dirty, writeback, evicted, recently_evicted;
  } pages{};
  if (count == 0 || ::syscall(kCachestat, file.fd(), &range, &pages, 0) != 0) return false;
  static const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return pages.cached >= (offset + count + page - 1) / page - offset / page;
}

SendOutcome send_file_some(int socket_fd, const MediaFile& file, std::uint64_t& offset, std::uint64_t count) {
  std::uint64_t sent_bytes = 0;
  while (sent_bytes < count) {
    auto position = static_cast<off_t>(offset);
    const ssize_t sent = ::sendfile(socket_fd, file.fd(), &position, count - sent_bytes);
    if (sent > 0) {
      offset = static_cast<std::uint64_t>(position);
      sent_bytes += static_cast<std::uint64_t>(sent);
      continue;
    }
    if (sent == 0) return {SendStatus::end_of_file, sent_bytes};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {SendStatus::would_block, sent_bytes};
    return {SendStatus::failed, sent_bytes};
  }
  return {SendStatus::sent, sent_bytes};
}

}  // namespace vantor::media_server
