#pragma once
// Reading ffmpeg's texts: Unicode white space and locale-independent numbers (UTF-8 repair is
// common/utf8.h). Pure: no I/O.
#include "common/utf8.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::media_tools {

// `text` without Unicode White_Space at both ends. `text` must be valid UTF-8.
std::string_view trim(std::string_view text);
// The first run of non-white-space characters; empty when there is none.
std::string_view first_word(std::string_view text);
// The byte length of the UTF-8 character that starts `text` (1 for an empty or broken start).
std::size_t first_char_length(std::string_view text);

// A decimal floating-point number filling the whole text: optional sign, digits with optional
// fraction and exponent, or inf / infinity / nan in any case. No blanks, no units, no hex.
std::optional<double> read_decimal(std::string_view text);
// An optional "+" then decimal digits, fitting in 32 bits unsigned.
std::optional<std::uint32_t> read_whole_u32(std::string_view text);
// An optional "+" or "-" then decimal digits, fitting in 64 bits signed.
std::optional<std::int64_t> read_whole_i64(std::string_view text);

}  // namespace vantor::media_tools
