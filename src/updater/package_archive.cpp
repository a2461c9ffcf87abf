#include "updater/package_archive.h"

#include "common/synced_file.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace vantor::updater {

namespace {

constexpr std::size_t kBlock = 512;

std::string_view field(std::span<const std::uint8_t> header, std::size_t offset, std::size_t length) {
  std::string_view text(reinterpret_cast<const char*>(header.data()) + offset, length);
  return text.substr(0, text.find('\0'));
}

// An octal number field; none for the base-256 form or anything that is not octal.
std::optional<std::uint64_t> octal(std::span<const std::uint8_t> header, std::size_t offset,
                                   std::size_t length) {
  std::string_view text = field(header, offset, length);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 21) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '7') return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool checksum_matches(std::span<const std::uint8_t> header) {
  auto stored = octal(header, 148, 8);
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : header[i];
  return sum == *stored;
}

// The name as a clean relative path; none when it is absolute, empty or climbs with "..".
std::optional<std::string> clean_path(std::string_view name) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  std::string out;
  while (!name.empty()) {
    auto slash = name.find('/');
    std::string_view part = name.substr(0, slash);
    name = slash == std::string_view::npos ? std::string_view{} : name.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += part;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string system_error(std::string_view step, const std::string& path) {
  return "install: " + std::string(step) + " " + path + ": " + std::strerror(errno);
}

struct Fd {
  int fd = -1;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(Fd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd, other.fd);
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens (creating when missing) the folder `relative` under `root`, one part at a time and never
// through a symbolic link.
Result<Fd> open_folder(int root, std::string_view relative, const std::string& shown) {
  Fd current(::dup(root));
  if (current.fd < 0) return fail(system_error("open", shown));
  while (!relative.empty()) {
    auto slash = relative.find('/');
    std::string part(relative.substr(0, slash));
    relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
    if (::mkdirat(current.fd, part.c_str(), 0755) != 0 && errno != EEXIST)
      return fail(system_error("mkdir", shown));
    Fd next(::openat(current.fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) return fail(system_error("open folder", shown));
    current = std::move(next);
  }
  return current;
}

std::string random_suffix() {
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

struct Staged {
  std::shared_ptr<Fd> folder;
  std::string temp_name, final_name, shown;
};

void discard(const std::vector<Staged>& staged) {
  for (const auto& s : staged) ::unlinkat(s.folder->fd, s.temp_name.c_str(), 0);
}

}  // namespace

Result<std::vector<ArchiveEntry>> read_package(std::span<const std::uint8_t> archive) {
  std::vector<ArchiveEntry> entries;
  std::set<std::string> seen;
  bool has_program = false;
  std::size_t at = 0;
  while (at + kBlock <= archive.size()) {
    auto header = archive.subspan(at, kBlock);
    if (std::all_of(header.begin(), header.end(), [](std::uint8_t b) { return b == 0; })) break;
    if (!checksum_matches(header)) return fail("package: damaged archive header");
    std::string_view magic = field(header, 257, 6);
    if (magic != "ustar" && magic != "ustar ") return fail("package: not a ustar archive");
    std::string name(field(header, 0, 100));
    std::string_view prefix = magic == "ustar" ? field(header, 345, 155) : std::string_view{};
    if (!prefix.empty()) name = std::string(prefix) + "/" + name;
    auto path = clean_path(name);
    if (!path) return fail("package: refused entry name `" + name + "`");
    auto size = octal(header, 124, 12);
    auto mode = octal(header, 100, 8);
    if (!size || !mode) return fail("package: damaged entry `" + *path + "`");
    char type = static_cast<char>(header[156]);
    at += kBlock;
    if (*size > archive.size() - at) return fail("package: truncated entry `" + *path + "`");

    ArchiveEntry entry;
    entry.path = *path;
    if (type == '5') {
      if (*size != 0) return fail("package: damaged entry `" + *path + "`");
      entry.directory = true;
    } else if (type == '0' || type == '\0') {
      entry.data = archive.subspan(at, static_cast<std::size_t>(*size));
      if (*path == kProgramName) has_program = true;
      // The program must stay runnable whatever mode it was packed with.
      entry.executable = (*mode & 0111) != 0 || *path == kProgramName;
    } else {
      return fail("package: refused entry `" + *path + "`: only files and folders are allowed");
    }
    if (!seen.insert(entry.path).second) return fail("package: duplicate entry `" + *path + "`");
    entries.push_back(entry);
    at += (static_cast<std::size_t>(*size) + kBlock - 1) / kBlock * kBlock;
  }
  if (!has_program) return fail("package: no `" + std::string(kProgramName) + "` in the archive");
  return entries;
}

Result<void> install_package(const std::vector<ArchiveEntry>& entries,
                             const std::filesystem::path& install_dir) {
  if (sodium_init() < 0) return fail("libsodium could not be initialised");
  Fd root(::open(install_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.fd < 0) return fail(system_error("open", install_dir.string()));

  for (const auto& entry : entries) {
    if (!entry.directory) continue;
    if (auto folder = open_folder(root.fd, entry.path, entry.path); !folder) return fail(folder.error());
  }

  // The executable goes last, so the program is replaced only once everything else is in place.
  std::vector<const ArchiveEntry*> files;
  for (const auto& entry : entries)
    if (!entry.directory) files.push_back(&entry);
  std::stable_partition(files.begin(), files.end(),
                        [](const ArchiveEntry* e) { return e->path != kProgramName; });

  std::vector<Staged> staged;
  for (const auto* entry : files) {
    auto slash = entry->path.rfind('/');
    std::string parent = slash == std::string::npos ? std::string{} : entry->path.substr(0, slash);
    std::string name = slash == std::string::npos ? entry->path : entry->path.substr(slash + 1);
    auto folder = open_folder(root.fd, parent, entry->path);
    if (!folder) {
      discard(staged);
      return fail(folder.error());
    }
    Staged s{std::make_shared<Fd>(std::move(*folder)), "." + name + ".update-" + random_suffix(), name,
             entry->path};
    Fd out(::openat(s.folder->fd, s.temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0600));
    if (out.fd < 0) {
      discard(staged);
      return fail(system_error("create", entry->path));
    }
    staged.push_back(s);
    Result<void> written = write_all(
        out.fd, std::string_view(reinterpret_cast<const char*>(entry->data.data()), entry->data.size()));
    if (!written) written = fail("install: write " + entry->path + ": " + written.error());
    if (written && ::fchmod(out.fd, entry->executable ? 0755 : 0644) != 0)
      written = fail(system_error("chmod", entry->path));
    if (written && ::fsync(out.fd) != 0) written = fail(system_error("sync", entry->path));
    if (!written) {
      discard(staged);
      return written;
    }
  }

  for (std::size_t i = 0; i < staged.size(); ++i) {
    const auto& s = staged[i];
    if (::renameat(s.folder->fd, s.temp_name.c_str(), s.folder->fd, s.final_name.c_str()) != 0) {
      auto error = system_error("replace", s.shown);
      discard(std::vector<Staged>(staged.begin() + static_cast<std::ptrdiff_t>(i), staged.end()));
      return fail(error);
    }
    ::fsync(s.folder->fd);
  }
  return {};
}

}  // namespace vantor::updater
