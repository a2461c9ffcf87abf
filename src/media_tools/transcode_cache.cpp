#include "media_tools/transcode_cache.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>

#include <map>
#include <mutex>
#include <span>
#include <system_error>

#include "media_tools/child_process.h"
#include "media_tools/text_reading.h"

namespace vantor::media_tools {

namespace {

// Lower-case hexadecimal, high half of each byte first.
std::string hex_digits(std::span<const unsigned char> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (unsigned char byte : bytes) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return hex_digits(digest);
}

Result<std::filesystem::path> transcode_cache_path(const DataDirLookup& data_dir,
                                                   const std::string& input_path) {
  auto root = data_dir ? data_dir() : Result<std::filesystem::path>(fail("no data folder lookup"));
  if (!root) return fail("Cannot resolve app data dir: " + root.error());
  std::filesystem::path folder = *root / "transcoded";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (!ec && !std::filesystem::is_directory(folder, ec))
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) return fail("Cannot create cache dir: " + ec.message());
  return folder / (sha256_hex(input_path) + ".mp4");
}

std::filesystem::path transcode_temp_path(const std::filesystem::path& cache_path) {
  static const bool ready [[maybe_unused]] = sodium_init() >= 0;
  unsigned char unique[8];
  randombytes_buf(unique, sizeof unique);
  std::filesystem::path temp = cache_path;
  temp.replace_extension("." + hex_digits(unique) + ".tmp.mp4");
  return temp;
}

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp.mp4";
// Held shared by every process that converts into the folder, exclusively by the one that sweeps it.
constexpr const char* kFolderLock = ".conversions.lock";

void remove_leftovers(const std::filesystem::path& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(kTemporarySuffix)) continue;
    std::error_code ignored;
    if (!entry.is_directory(ignored)) std::filesystem::remove(entry.path(), ignored);
  }
}

}  // namespace

void claim_cache_folder(const std::filesystem::path& folder) {
  static std::mutex mutex;
  // The folders claimed, with the lock each is held by; guarded by mutex. Never destroyed: the
  // locks are held until the process ends.
  static auto& claimed = *new std::map<std::filesystem::path, FileHandle>;
  std::lock_guard lock(mutex);
  if (claimed.contains(folder)) return;
  FileHandle held(::open((folder / kFolderLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  // Without the lock file nothing can tell a leftover from another program's live run.
  if (!held) return;
  if (::flock(held.get(), LOCK_EX | LOCK_NB) == 0) remove_leftovers(folder);
  // Shared from here on; while another process sweeps, this waits the moment its sweep takes.
  while (::flock(held.get(), LOCK_SH) != 0 && errno == EINTR) {
  }
  claimed.emplace(folder, std::move(held));
}

std::string path_text(const std::filesystem::path& path) { return repair_utf8(path.native()); }

}  // namespace vantor::media_tools
