#include "media_server/media_query.h"

#include "common/utf8.h"

#include <optional>

namespace vantor::media_server {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" that does not start two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  return bytes;
}

}  // namespace

Result<MediaQuery> decode_media_query(std::string_view query) {
  std::optional<std::string> path;
  for (std::size_t from = 0; from <= query.size();) {
    auto amp = query.find('&', from);
    if (amp == std::string_view::npos) amp = query.size();
    const std::string_view pair = query.substr(from, amp - from);
    from = amp + 1;
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    const std::string name = repair_utf8(percent_decode(pair.substr(0, equals)));
    if (name != "path") continue;
    if (path) return fail("duplicate field `path`");
    path = repair_utf8(percent_decode(equals == std::string_view::npos ? "" : pair.substr(equals + 1)));
  }
  if (!path) return fail("missing field `path`");
  return MediaQuery{std::move(*path)};
}

bool is_acceptable_media_path(std::string_view path) {
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) return false;
  for (std::size_t from = 0; from <= path.size();) {
    auto separator = path.find_first_of("/\\", from);
    if (separator == std::string_view::npos) separator = path.size();
    if (path.substr(from, separator - from) == "..") return false;
    from = separator + 1;
  }
  return true;
}

}  // namespace vantor::media_server
