#include "updater/updater.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <boost/json/object.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

#include "common/data_folder.h"
#include "updater/https_client.h"
#include "updater/minisign.h"
#include "updater/package_archive.h"
#include "updater/release_manifest.h"

namespace vantor::updater {

namespace {

// Progress reports gather at least this much, so a large package sends a few hundred events.
constexpr std::uint64_t kProgressChunkBytes = 64 * 1024;

std::string errno_text(std::string_view step) { return std::string(step) + ": " + std::strerror(errno); }

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The download folder, made private to this user: created 0700, never followed through a link,
// and its mode reset should it have been loosened.
Result<std::unique_ptr<FileDescriptor>> open_private_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return fail("download folder: no data folder");
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(errno_text("download folder"));
  auto fd = std::make_unique<FileDescriptor>(
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd->get() < 0) return fail(errno_text("download folder"));
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return fail(errno_text("download folder"));
  if (info.st_uid != ::geteuid()) return fail("download folder: owned by another user");
  if ((info.st_mode & 0777) != 0700 && ::fchmod(fd->get(), 0700) != 0)
    return fail(errno_text("download folder"));
  return fd;
}

// A file in `folder` that has no name, so that nothing else can open or change it and nothing is
// left behind whatever happens to this process.
Result<std::unique_ptr<FileDescriptor>> anonymous_file(int folder) {
  int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    std::string name = "package." + std::to_string(::getpid()) + ".part";
    fd = ::openat(folder, name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::unlinkat(folder, name.c_str(), 0);
  }
  if (fd < 0) return fail(errno_text("download file"));
  return std::make_unique<FileDescriptor>(fd);
}

// A read-only view of a file's bytes, fixed once mapped because only this process holds the file.
class MappedFile {
 public:
  static Result<std::unique_ptr<MappedFile>> map(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(errno_text("download file"));
    auto mapped = std::unique_ptr<MappedFile>(new MappedFile);
    mapped->size_ = static_cast<std::size_t>(info.st_size);
    if (mapped->size_ == 0) return mapped;
    void* data = ::mmap(nullptr, mapped->size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return fail(errno_text("download file"));
    mapped->data_ = data;
    return mapped;
  }
  ~MappedFile() {
    if (data_) ::munmap(data_, size_);
  }
  std::span<const std::uint8_t> bytes() const {
    return {static_cast<const std::uint8_t*>(data_), data_ ? size_ : 0};
  }

 private:
  MappedFile() = default;
  void* data_ = nullptr;
  std::size_t size_ = 0;
};

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  Updater(UpdaterSettings settings, std::function<void(std::function<void()>)> spawn)
      : settings_(std::move(settings)), spawn_(std::move(spawn)) {
    https_.user_agent = "Vantor/" + settings_.running_version;
    https_.extra_ca_file = settings_.extra_ca_file;
  }

  bool handle(std::string_view command, UpdaterReply reply, ProgressSink progress) {
    auto self = shared_from_this();
    if (command == "check") {
      spawn_([self, reply = std::move(reply)] { reply(self->check()); });
      return true;
    }
    if (command == "download_and_install") {
      spawn_([self, reply = std::move(reply), progress = std::move(progress)] {
        auto done = self->download_and_install(progress);
        if (!done) std::cerr << "[updater] install failed: " << done.error() << "\n";
        reply(done ? Result<boost::json::value>(nullptr) : fail(done.error()));
      });
      return true;
    }
    return false;
  }

 private:
  Result<boost::json::value> check() {
    auto manifest = fetch_text(settings_.endpoint, https_, kMaxManifestBytes);
    if (!manifest) return fail("manifest: " + manifest.error());
    auto release = newer_release(*manifest, settings_.parsed_running_version);
    if (!release) return fail(release.error());
    std::lock_guard lock(mutex_);
    pending_ = *release;
    if (!pending_) return boost::json::value(nullptr);
    boost::json::object answer{{"version", pending_->version}, {"currentVersion", settings_.running_version}};
    if (pending_->pub_date) answer["date"] = *pending_->pub_date;
    if (!pending_->notes.empty()) answer["body"] = pending_->notes;
    return answer;
  }

  Result<void> download_and_install(const ProgressSink& progress) {
    std::optional<Release> release;
    {
      std::lock_guard lock(mutex_);
      release = pending_;
    }
    if (!release) return fail("no update to install");
    if (busy_.exchange(true)) return fail("an update is already being installed");
    auto done = install_release(*release, progress);
    busy_ = false;
    return done;
  }

  Result<void> install_release(const Release& release, const ProgressSink& progress) {
    auto key = parse_public_key(settings_.pubkey);
    if (!key) return fail(key.error());
    auto folder = open_private_folder(settings_.download_dir);
    if (!folder) return fail(folder.error());
    auto file = anonymous_file((*folder)->get());
    if (!file) return fail(file.error());

    DownloadProgress meter(settings_.max_package_bytes, kProgressChunkBytes, progress);
    if (auto got = download_to_file(release.url, (*file)->get(), https_, meter); !got) return got;
    // From here on only these mapped bytes are read: the ones verified are the ones installed.
    auto package = MappedFile::map((*file)->get());
    if (!package) return fail(package.error());
    if (auto verified = verify_signature(*key, (*package)->bytes(), release.signature); !verified)
      return verified;
    auto entries = read_package((*package)->bytes());
    if (!entries) return fail(entries.error());
    if (auto installed = install_package(*entries, settings_.install_dir); !installed) return installed;
    std::cerr << "[updater] installed " << release.version << " in " << settings_.install_dir.string()
              << "\n";
    return {};
  }

  const UpdaterSettings settings_;
  const std::function<void(std::function<void()>)> spawn_;
  HttpsOptions https_;
  std::mutex mutex_;
  std::optional<Release> pending_;  // guarded by mutex_: the release of the last check, if newer
  std::atomic<bool> busy_{false};   // one download and install at a time
};

}  // namespace

UpdaterSettings updater_settings(const config::UpdaterConfig& config, const config::Identity& identity,
                                 bool automation) {
  UpdaterSettings settings;
  settings.endpoint = config.endpoints.empty() ? std::string{} : config.endpoints.front();
  settings.pubkey = config.pubkey;
  settings.running_version = identity.version;
  settings.parsed_running_version = identity.parsed_version;
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  settings.install_dir = ec ? std::filesystem::path{} : self.parent_path();
  if (auto data = data_dir_path(data_roots_from_environment())) settings.download_dir = *data / "updates";
  if (automation) {
    if (const char* endpoint = std::getenv("VANTOR_UPDATE_ENDPOINT"); endpoint && *endpoint)
      settings.endpoint = endpoint;
    if (const char* ca = std::getenv("VANTOR_UPDATE_CA_FILE"); ca && *ca) settings.extra_ca_file = ca;
  }
  return settings;
}

UpdaterHook make_updater(UpdaterSettings settings, std::function<void(std::function<void()>)> spawn) {
  auto updater = std::make_shared<Updater>(std::move(settings), std::move(spawn));
  return [updater](std::string_view command, const boost::json::value&, UpdaterReply reply,
                   ProgressSink progress) {
    return updater->handle(command, std::move(reply), std::move(progress));
  };
}

}  // namespace vantor::updater
