#pragma once
// JSON text as the pages and peers read it. Boost.JSON's own serializer writes doubles as
// `8.345E1` or `3E1` and non-finite values as `Infinity`; this writer keeps Boost.JSON's key order
// and string escaping but writes every double in the shortest decimal form, with ".0" for whole
// values (`3.0`, `0.0`), and non-finite values as null.
#include <boost/json/value.hpp>

#include <string>

namespace vantor {

// Shortest round-trip decimal of `value`; "null" when it is not finite. Locale-independent.
std::string format_json_number(double value);

std::string to_json_text(const boost::json::value& value);

}  // namespace vantor
