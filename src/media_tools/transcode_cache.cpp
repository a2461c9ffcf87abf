#include "media_tools/transcode_cache.h"

#include <sodium.h>

#include <system_error>

#include "media_tools/text_reading.h"

namespace vantor::media_tools {

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * sizeof digest);
  for (unsigned char byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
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
  std::filesystem::path temp = cache_path;
  temp.replace_extension("tmp.mp4");
  return temp;
}

std::string path_text(const std::filesystem::path& path) { return repair_utf8(path.native()); }

}  // namespace vantor::media_tools
