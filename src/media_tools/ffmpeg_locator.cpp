#include "media_tools/ffmpeg_locator.h"

#include <system_error>

namespace vantor::media_tools {

bool metadata_readable(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::status(path, ec)) && !ec;
}

Result<std::filesystem::path> resolve_ffmpeg_path(const std::filesystem::path& resource_dir,
                                                  const std::filesystem::path& development_dir) {
  if (resource_dir.empty()) return fail("Cannot resolve resource dir: the executable's folder is unknown");
  const std::filesystem::path first = resource_dir / "resources" / "ffmpeg";
  if (metadata_readable(first)) return first;
  if (auto beside = resource_dir / "ffmpeg"; metadata_readable(beside)) return beside;
  if (!development_dir.empty()) {
    if (auto development = development_dir / "resources" / "ffmpeg"; metadata_readable(development))
      return development;
  }
  return fail("ffmpeg not found at: " + first.string());
}

}  // namespace vantor::media_tools
