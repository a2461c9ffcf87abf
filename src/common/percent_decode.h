#pragma once
// %XX decoding of URL parts. The result is bytes, not necessarily UTF-8.
#include <string>
#include <string_view>

namespace vantor {

// How a "+" reads: itself in a path, a space in a query (form encoding).
enum class PlusSign { kItself, kSpace };

// Each "%" followed by two hex digits becomes that byte; a "%" that does not start two hex digits
// stays as it is.
std::string percent_decode(std::string_view text, PlusSign plus = PlusSign::kItself);

}  // namespace vantor
