#include "shell/fs_module.h"

#include "common/synced_file.h"
#include "common/utf8.h"

#include <cerrno>
#include <cstring>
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
  // A link is written through, and an existing file keeps its permissions: the replacement must
  // not turn a project reached by a link into a copy beside it, nor open a private file to others.
  std::filesystem::path target(path);
  std::error_code ec;
  if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) {
    auto resolved = std::filesystem::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  std::filesystem::path temp = target;
  temp += ".tmp-" + std::to_string(::getpid());
  auto failed = [&](const std::string& error) {
    ::unlink(temp.c_str());
    return fail("failed to write file at path: " + path + ": " + error);
  };
  if (auto written = write_file_synced(temp, contents); !written) return failed(written.error());
  if (exists && ::chmod(temp.c_str(), existing.st_mode & 07777) != 0) return failed(system_text(errno));
  if (::rename(temp.c_str(), target.c_str()) != 0) return failed(system_text(errno));
  // Best effort: the new file is in place either way.
  (void)sync_folder(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
  return {};
}

}  // namespace vantor::shell
