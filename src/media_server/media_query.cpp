#include "media_server/media_query.h"

#include <optional>

#include "common/percent_decode.h"
#include "common/utf8.h"

namespace vantor::media_server {

Result<MediaQuery> decode_media_query(std::string_view query) {
  std::optional<std::string> path, key;
  for (std::size_t from = 0; from <= query.size();) {
    auto amp = query.find('&', from);
    if (amp == std::string_view::npos) amp = query.size();
    const std::string_view pair = query.substr(from, amp - from);
    from = amp + 1;
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    const std::string name = repair_utf8(percent_decode(pair.substr(0, equals), PlusSign::kSpace));
    std::optional<std::string>* field = name == "path" ? &path : name == "key" ? &key : nullptr;
    if (!field) continue;
    if (*field) return fail("duplicate field `" + name + "`");
    *field = repair_utf8(
        percent_decode(equals == std::string_view::npos ? "" : pair.substr(equals + 1), PlusSign::kSpace));
  }
  if (!path) return fail("missing field `path`");
  return MediaQuery{std::move(*path), std::move(key).value_or("")};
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
