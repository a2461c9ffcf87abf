#pragma once
// Reading a command's arguments by key from the call's JSON value, one reader per argument kind,
// for the program's commands and the shell's module commands alike. A missing key or a value of
// another kind is refused, never given a default; keys that may be left out are read through
// `optional`. Every refusal is "invalid args `{key}` for command `{command}`: {reason}". Arguments
// that are no JSON object have no keys.
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vantor {

class CommandArgs {
 public:
  // Keeps references: `command` and `args` must outlive the reader.
  CommandArgs(std::string_view command, const boost::json::value& args) : command_(command), args_(args) {}

  // A JSON string.
  Result<std::string> text(std::string_view key) const;
  // JSON true or false only.
  Result<bool> boolean(std::string_view key) const;
  // Any JSON number, whole or not, read as a double.
  Result<double> number(std::string_view key) const;
  // As number; a missing key or null gives no value.
  Result<std::optional<double>> optional_number(std::string_view key) const;
  // A number written without fraction or exponent, within the type's range.
  Result<std::uint64_t> whole_u64(std::string_view key) const;
  Result<std::uint32_t> whole_u32(std::string_view key) const;
  Result<std::int32_t> whole_i32(std::string_view key) const;
  // Any finite JSON number within the 32-bit signed range, rounded to the nearest whole number
  // (window positions and sizes, which pages compute with fractions).
  Result<std::int32_t> rounded_i32(std::string_view key) const;
  // A JSON array of strings.
  Result<std::vector<std::string>> texts(std::string_view key) const;
  // A JSON array of objects, each read by a reader of its own under the same command name.
  Result<std::vector<CommandArgs>> objects(std::string_view key) const;
  // Any JSON value, null included.
  Result<const boost::json::value*> any(std::string_view key) const;
  // A JSON object, read by a reader of its own under the same command name.
  Result<CommandArgs> object(std::string_view key) const;
  // As object; a missing key or null reads as an object without keys.
  Result<CommandArgs> optional_object(std::string_view key) const;

  // A key that may be left out: missing or null gives no value, anything else is read by `read`.
  template <class T>
  Result<std::optional<T>> optional(std::string_view key, Result<T> (CommandArgs::*read)(std::string_view) const) const {
    if (absent(key)) return std::optional<T>{};
    auto v = (this->*read)(key);
    if (!v) return fail(std::move(v).error());
    return std::optional<T>(std::move(*v));
  }

 private:
  Result<const boost::json::value*> lookup(std::string_view key) const;
  bool absent(std::string_view key) const;
  std::string refusal(std::string_view key, std::string_view reason) const;
  std::string invalid_type(std::string_view key, const boost::json::value& v,
                           std::string_view expected) const;
  std::string invalid_value(std::string_view key, const boost::json::value& v,
                            std::string_view expected) const;
  template <class T>
  Result<T> whole(std::string_view key, std::string_view expected) const;

  std::string_view command_;
  const boost::json::value& args_;
};

}  // namespace vantor
