#include "common/synced_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantor {

namespace {

std::unexpected<std::string> errno_failure(int error) { return fail(std::strerror(error)); }

// Closes `fd` after a failed step, keeping that step's error.
std::unexpected<std::string> close_after(int fd, int error) {
  ::close(fd);
  return errno_failure(error);
}

}  // namespace

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_failure(errno);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Result<void> write_file_synced(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return errno_failure(errno);
  if (auto written = write_all(fd, text); !written) {
    ::close(fd);
    return written;
  }
  if (::fsync(fd) != 0) return close_after(fd, errno);
  if (::close(fd) != 0) return errno_failure(errno);
  return {};
}

Result<void> sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_failure(errno);
  if (::fsync(fd) != 0) return close_after(fd, errno);
  ::close(fd);
  return {};
}

}  // namespace vantor
