#include "media_tools/command_frame.h"

#include <filesystem>

namespace vantor::media_tools {

std::optional<std::string> media_path_refusal(const std::string& path) {
  if (path.find("://") != std::string::npos) return "Protocol URIs are not allowed";
  if (!std::filesystem::path(path).is_absolute()) return "Path must be absolute";
  return std::nullopt;
}

}  // namespace vantor::media_tools
