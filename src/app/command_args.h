#pragma once
// Reading a command's arguments by key from the call's JSON value, one reader per argument kind.
// Every refusal is "invalid args `{key}` for command `{command}`: {reason}". Arguments that are no
// JSON object have no keys.
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantor::app {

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

 private:
  Result<const boost::json::value*> lookup(std::string_view key) const;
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

}  // namespace vantor::app
