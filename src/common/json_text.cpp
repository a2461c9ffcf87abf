#include "common/json_text.h"

#include <boost/json/serialize.hpp>

#include <charconv>
#include <cmath>

namespace vantor {

std::string format_json_number(double value) {
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, end);
  // to_chars may choose exponent form (1e+21); JSON accepts it, but a plain whole value needs ".0".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

namespace {

void write(std::string& out, const boost::json::value& value) {
  switch (value.kind()) {
    case boost::json::kind::double_:
      out += format_json_number(value.get_double());
      return;
    case boost::json::kind::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value.get_array()) {
        if (!first) out += ',';
        first = false;
        write(out, item);
      }
      out += ']';
      return;
    }
    case boost::json::kind::object: {
      out += '{';
      bool first = true;
      for (const auto& entry : value.get_object()) {
        if (!first) out += ',';
        first = false;
        out += boost::json::serialize(boost::json::string_view(entry.key()));
        out += ':';
        write(out, entry.value());
      }
      out += '}';
      return;
    }
    default:
      out += boost::json::serialize(value);
      return;
  }
}

}  // namespace

std::string to_json_text(const boost::json::value& value) {
  std::string out;
  write(out, value);
  return out;
}

}  // namespace vantor
