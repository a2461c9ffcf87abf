#include "shell/fs_module.h"

#include "common/synced_file.h"
#include "common/utf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vantor::shell {

namespace {

namespace fs = std::filesystem;

std::string system_text(int error) { return std::strerror(error); }

// What a path names when it is not a regular file, for the refusals.
std::string kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

Result<void> fs_admit(const std::string& path, const ScopeCheck& scope) {
  if (!scope) return {};
  std::error_code ec;
  const fs::path given = fs::absolute(path, ec).lexically_normal();
  const fs::path resolved = ec ? given : fs::weakly_canonical(given, ec);
  if (ec || !scope(given.string()) || !scope(resolved.string())) return fail("forbidden path: " + path);
  return {};
}

Result<bool> fs_exists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fail("exists: " + system_text(errno));
}

Result<std::string> fs_read_text_file(const std::string& path, std::size_t max_bytes) {
  auto failed = [&](const std::string& reason) { return fail("failed to read file at path: " + path + ": " + reason); };
  // Without blocking: opening a FIFO would otherwise wait for a writer. Reads of a regular file
  // ignore the flag.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return fail("failed to open file at path: " + path + ": " + system_text(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0) return failed(system_text(errno));
  if (!S_ISREG(st.st_mode)) return failed(kind_of(st.st_mode) + ", not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes)
    return failed("larger than " + std::to_string(max_bytes) + " bytes");
  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed(system_text(errno));
    if (n == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<std::size_t>(n) > max_bytes)
      return failed("larger than " + std::to_string(max_bytes) + " bytes");
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!is_valid_utf8(text)) return fail("file at path " + path + " is not valid UTF-8");
  return text;
}

Result<void> fs_write_text_file(const std::string& path, const std::string& contents) {
  auto failed = [&](const std::string& error) { return fail("failed to write file at path: " + path + ": " + error); };
  // A link is written through, and an existing file keeps its permissions: the replacement must
  // not turn a project reached by a link into a copy beside it, nor open a private file to others.
  fs::path target(path);
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    auto resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  std::optional<mode_t> mode;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) return failed(kind_of(existing.st_mode) + ", not a regular file");
    mode = existing.st_mode & 0777;
  } else if (errno != ENOENT) {
    return failed(system_text(errno));
  }
  if (auto replaced = replace_file_synced(target, contents, mode); !replaced) return failed(replaced.error());
  return {};
}

}  // namespace vantor::shell
