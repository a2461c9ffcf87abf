#include "media_server/content_type.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace vantor::media_server {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes{{
    {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},
    {"webm", "video/webm"},
    {"ogv", "video/ogg"},
    {"mov", "video/quicktime"},
    {"avi", "video/x-msvideo"},
    {"mkv", "video/x-matroska"},
    {"ts", "video/mp2t"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/wav"},
    {"flac", "audio/flac"},
    {"aac", "audio/aac"},
    {"m4a", "audio/mp4"},
    {"ogg", "audio/ogg"},
    {"wma", "audio/x-ms-wma"},
}};

}  // namespace

std::string_view mime_type_for_path(std::string_view path) {
  constexpr std::string_view kUnknown = "application/octet-stream";
  const auto slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return kUnknown;
  std::string extension(name.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  const auto found = std::ranges::find(kTypes, extension, [](const auto& row) { return row.first; });
  return found == kTypes.end() ? kUnknown : found->second;
}

}  // namespace vantor::media_server
