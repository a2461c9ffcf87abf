#include "media_tools/text_reading.h"

#include "common/utf8.h"

#include <charconv>
#include <clocale>
#include <cstdlib>

namespace vantor::media_tools {

namespace {


char32_t decode(std::string_view bytes, int length) {
  auto byte = [&](int i) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i])); };
  switch (length) {
    case 1:
      return byte(0);
    case 2:
      return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the white-space character that starts `text`, 0 when it starts otherwise.
std::size_t leading_space(std::string_view text) {
  if (text.empty()) return 0;
  int length = utf8_sequence_length(text);
  if (length < 0) return 0;
  return is_white_space(decode(text, length)) ? static_cast<std::size_t>(length) : 0;
}

// Length of the white-space character that ends `text`, 0 when it ends otherwise.
std::size_t trailing_space(std::string_view text) {
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    auto tail = text.substr(text.size() - length);
    if ((static_cast<unsigned char>(tail[0]) & 0xC0) == 0x80) continue;  // continuation byte
    int valid = utf8_sequence_length(tail);
    if (valid != static_cast<int>(length)) return 0;
    return is_white_space(decode(tail, valid)) ? length : 0;
  }
  return 0;
}

template <class Int>
std::optional<Int> read_whole(std::string_view text, bool allow_minus) {
  const bool plus = text.starts_with('+');
  if (plus) text.remove_prefix(1);
  if (text.empty() || text[0] == '+') return std::nullopt;
  if (text[0] == '-' && (plus || !allow_minus || text.size() == 1)) return std::nullopt;
  Int value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace


std::string_view trim(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  while (std::size_t n = trailing_space(text)) text.remove_suffix(n);
  return text;
}

std::string_view first_word(std::string_view text) {
  while (std::size_t n = leading_space(text)) text.remove_prefix(n);
  std::size_t end = 0;
  while (end < text.size() && leading_space(text.substr(end)) == 0)
    end += first_char_length(text.substr(end));
  return text.substr(0, end);
}

std::size_t first_char_length(std::string_view text) {
  if (text.empty()) return 1;
  int length = utf8_sequence_length(text);
  return length > 0 ? static_cast<std::size_t>(length) : 1;
}

std::optional<double> read_decimal(std::string_view text) {
  // from_chars takes no leading "+", which the reading of ffmpeg's numbers accepts.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
  }
  // The conversion would also take "nan(...)" with a payload, which is no decimal.
  if (text.empty() || text.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out-of-range values read as infinity or zero, as the standard conversion gives them.
  if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
    // The C locale keeps the reading independent of the locale that the toolkit installs.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    std::string copy(text);
    return strtod_l(copy.c_str(), nullptr, c_locale);
  }
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> read_whole_u32(std::string_view text) {
  return read_whole<std::uint32_t>(text, false);
}

std::optional<std::int64_t> read_whole_i64(std::string_view text) {
  return read_whole<std::int64_t>(text, true);
}

}  // namespace vantor::media_tools
