#include "app/recovery_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/synced_file.h"
#include "common/utf8.h"

namespace vantor::app {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

class PosixFileOps final : public FileOps {
 public:
  Result<void> write_synced(const fs::path& path, std::string_view text) override {
    return write_file_synced(path, text);
  }

  std::error_code rename(const fs::path& from, const fs::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
    return {};
  }

  Result<void> sync_folder(const fs::path& folder) override { return vantor::sync_folder(folder); }
};

// True when something is at `path` whose metadata can be read (a dangling link counts).
bool present(const fs::path& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

FileOps& posix_file_ops() {
  static PosixFileOps ops;
  return ops;
}

Result<boost::json::value> save_app_state(const DataDirLookup& data_dir, std::string_view state_json,
                                          FileOps& ops) {
  auto folder = data_dir();
  if (!folder) return fail(folder.error());
  const fs::path temp = *folder / kRecoveryTempName;
  const fs::path target = *folder / kRecoveryFileName;
  // A failed save leaves nothing beside the file.
  auto failed = [&](std::string text) {
    ::unlink(temp.c_str());
    return fail(std::move(text));
  };
  if (auto written = ops.write_synced(temp, state_json); !written) return failed("write: " + written.error());
  if (auto ec = ops.rename(temp, target)) {
    // rename(2) reports a folder in the target's place this way: it cannot be replaced.
    if (ec == std::errc::is_a_directory || ec == std::errc::directory_not_empty ||
        ec == std::errc::file_exists)
      return failed("replace: " + ec.message());
    return failed("rename: " + ec.message());
  }
  // Without this the rename may not survive a power cut.
  if (auto synced = ops.sync_folder(*folder); !synced) return fail("rename: " + synced.error());
  return boost::json::value(nullptr);
}

Result<boost::json::value> restore_app_state(const DataDirLookup& data_dir) {
  auto folder = data_dir();
  if (!folder) return fail(folder.error());
  const fs::path target = *folder / kRecoveryFileName;
  if (!present(target)) return boost::json::value(nullptr);
  int fd = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("read: " + errno_text(errno));
  std::string text;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      return fail("read: " + errno_text(error));
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(text)) return fail("read: stream did not contain valid UTF-8");
  return boost::json::value(boost::json::string(text));
}

Result<boost::json::value> clear_app_state(const DataDirLookup& data_dir) {
  auto folder = data_dir();
  if (!folder) return fail(folder.error());
  const fs::path target = *folder / kRecoveryFileName;
  // A temporary file that a failed save or a crash left behind goes too (best effort).
  (void)::unlink((*folder / kRecoveryTempName).c_str());
  if (!present(target)) return boost::json::value(nullptr);
  // unlink, not remove: a folder of that name is an error, never deleted.
  if (::unlink(target.c_str()) != 0) return fail("remove: " + errno_text(errno));
  return boost::json::value(nullptr);
}

Result<boost::json::value> keep_aside_app_state(const DataDirLookup& data_dir) {
  auto folder = data_dir();
  if (!folder) return fail(folder.error());
  const fs::path target = *folder / kRecoveryFileName;
  if (!present(target)) return boost::json::value(nullptr);
  for (int n = 1; n <= 1000; ++n) {
    const fs::path kept = *folder / (n == 1 ? std::string("recovery.vantor.unreadable.json")
                                            : "recovery.vantor.unreadable-" + std::to_string(n) + ".json");
    if (present(kept)) continue;
    // link, then unlink: an existing file of that name is never replaced.
    if (::link(target.c_str(), kept.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return fail("keep aside: " + errno_text(errno));
    }
    if (::unlink(target.c_str()) != 0) return fail("keep aside: " + errno_text(errno));
    return boost::json::value(boost::json::string(kept.string()));
  }
  return fail("keep aside: no free name");
}

}  // namespace vantor::app
