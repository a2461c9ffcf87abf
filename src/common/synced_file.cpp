#include "common/synced_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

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

// 16 random hexadecimal digits.
std::string random_name_suffix() {
  unsigned char bytes[8];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

namespace {

// Writes the open temporary file and puts it in place of `target`; the caller removes it on failure.
Result<void> fill_and_rename(int fd, const std::filesystem::path& temp, const std::filesystem::path& target,
                             std::string_view text, std::optional<unsigned> mode) {
  if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) return close_after(fd, errno);
  if (auto written = write_all(fd, text); !written) {
    ::close(fd);
    return written;
  }
  if (::fsync(fd) != 0) return close_after(fd, errno);
  if (::close(fd) != 0) return errno_failure(errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return errno_failure(errno);
  return {};
}

}  // namespace

Result<void> replace_file_synced(const std::filesystem::path& target, std::string_view text,
                                 std::optional<unsigned> mode, const std::function<std::string()>& suffix) {
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::filesystem::path temp = folder / ("." + target.filename().string() + ".tmp-" + suffix());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode ? 0600 : 0644);
    if (fd < 0 && errno == EEXIST) continue;  // someone else's name: another one
    if (fd < 0) return errno_failure(errno);
    if (auto placed = fill_and_rename(fd, temp, target, text, mode); !placed) {
      ::unlink(temp.c_str());
      return placed;
    }
    // Best effort: the new file is in place either way.
    (void)sync_folder(folder);
    return {};
  }
  return errno_failure(EEXIST);
}

Result<void> sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno_failure(errno);
  if (::fsync(fd) != 0) return close_after(fd, errno);
  ::close(fd);
  return {};
}

}  // namespace vantor
