#pragma once
#include <string>
#include <string_view>

namespace vantor {

// Length of the well-formed UTF-8 sequence that starts `text` (1 to 4), or, when it is ill-formed,
// the length of its maximal invalid subpart as a negative number (at least 1). `text` is not empty.
int utf8_sequence_length(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `bytes` as well-formed UTF-8: each maximal invalid subpart becomes one U+FFFD.
std::string repair_utf8(std::string_view bytes);

}  // namespace vantor
