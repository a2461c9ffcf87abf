#include "media_server/byte_range.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace vantor::media_server {
namespace {

std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// An optional "+", then one or more decimal digits and nothing else, fitting in 64 bits.
std::optional<std::uint64_t> read_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool is_header_text(std::string_view value) {
  return std::ranges::all_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
  });
}

}  // namespace

ByteWindow parse_range_header(std::optional<std::string_view> range, std::uint64_t size) {
  const std::uint64_t last = size - 1;
  const ByteWindow whole{0, last};
  if (!range || range->empty() || !is_header_text(*range) || !range->starts_with("bytes=")) return whole;
  const std::string_view rest = trim_blanks(range->substr(6));

  if (rest.starts_with('-')) {
    if (auto suffix = read_number(trim_blanks(rest.substr(1)))) {
      const std::uint64_t count = std::max<std::uint64_t>(*suffix, 1);
      const std::uint64_t start = count > size ? 0 : size - count;
      return {std::min(start, last), last};
    }
  }

  std::vector<std::string_view> pieces;
  for (std::size_t from = 0;;) {
    const auto dash = rest.find('-', from);
    pieces.push_back(trim_blanks(rest.substr(from, dash == std::string_view::npos ? dash : dash - from)));
    if (dash == std::string_view::npos) break;
    from = dash + 1;
  }
  const std::uint64_t start = read_number(pieces[0]).value_or(0);
  const std::uint64_t end = pieces.size() > 1 ? read_number(pieces[1]).value_or(last) : last;
  return {std::min(start, last), std::min(end, last)};
}

}  // namespace vantor::media_server
