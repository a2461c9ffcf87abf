#include "shell/fs_module.h"

#include "common/utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vantor::shell {

namespace {

std::string system_text(int error) { return std::strerror(error); }

}  // namespace

Result<bool> fs_exists(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  if (errno == ENOENT || errno == ENOTDIR) return false;
  return fail("exists: " + system_text(errno));
}

Result<std::string> fs_read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("failed to open file at path: " + path + ": " + system_text(errno));
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return fail("failed to read file at path: " + path);
  std::string text = out.str();
  if (!is_valid_utf8(text)) return fail("file at path " + path + " is not valid UTF-8");
  return text;
}

Result<void> fs_write_text_file(const std::string& path, const std::string& contents) {
  std::filesystem::path target(path);
  std::filesystem::path temp = target;
  temp += ".tmp-" + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("failed to write file at path: " + path + ": " + system_text(errno));
  const char* data = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return fail("failed to write file at path: " + path + ": " + system_text(error));
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return fail("failed to write file at path: " + path + ": " + system_text(error));
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.c_str());
    return fail("failed to write file at path: " + path + ": " + system_text(error));
  }
  auto folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace vantor::shell
