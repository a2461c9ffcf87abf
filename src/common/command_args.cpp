#include "common/command_args.h"

#include <cmath>
#include <limits>

#include "common/json_text.h"

namespace vantor {

namespace {

// A short description of the value received, for the refusal reasons.
std::string describe(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::null:
      return "null";
    case boost::json::kind::bool_:
      return std::string("boolean `") + (v.get_bool() ? "true" : "false") + "`";
    case boost::json::kind::int64:
      return "integer `" + std::to_string(v.get_int64()) + "`";
    case boost::json::kind::uint64:
      return "integer `" + std::to_string(v.get_uint64()) + "`";
    case boost::json::kind::double_:
      return "floating point `" + format_json_number(v.get_double()) + "`";
    case boost::json::kind::string:
      return "string " + to_json_text(v);
    case boost::json::kind::array:
      return "sequence";
    case boost::json::kind::object:
      return "map";
  }
  return "value";
}

}  // namespace

std::string CommandArgs::refusal(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
         "`: " + std::string(reason);
}

std::string CommandArgs::invalid_type(std::string_view key, const boost::json::value& v,
                                      std::string_view expected) const {
  return refusal(key, "invalid type: " + describe(v) + ", expected " + std::string(expected));
}

std::string CommandArgs::invalid_value(std::string_view key, const boost::json::value& v,
                                       std::string_view expected) const {
  return refusal(key, "invalid value: " + describe(v) + ", expected " + std::string(expected));
}

Result<const boost::json::value*> CommandArgs::lookup(std::string_view key) const {
  if (const auto* object = args_.if_object())
    if (const auto* found = object->if_contains(key)) return found;
  return fail(refusal(key, "command " + std::string(command_) + " missing required key " + std::string(key)));
}

bool CommandArgs::absent(std::string_view key) const {
  const auto* object = args_.if_object();
  const auto* v = object ? object->if_contains(key) : nullptr;
  return v == nullptr || v->is_null();
}

Result<std::string> CommandArgs::text(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (const auto* s = (*v)->if_string()) return std::string(*s);
  return fail(invalid_type(key, **v, "a string"));
}

Result<bool> CommandArgs::boolean(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (const auto* b = (*v)->if_bool()) return *b;
  return fail(invalid_type(key, **v, "a boolean"));
}

Result<double> CommandArgs::number(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (!(*v)->is_number()) return fail(invalid_type(key, **v, "f64"));
  return (*v)->to_number<double>();
}

Result<std::optional<double>> CommandArgs::optional_number(std::string_view key) const {
  const auto* object = args_.if_object();
  const auto* v = object ? object->if_contains(key) : nullptr;
  if (v == nullptr || v->is_null()) return std::optional<double>{};
  if (!v->is_number()) return fail(invalid_type(key, *v, "option"));
  return std::optional<double>{v->to_number<double>()};
}

template <class T>
Result<T> CommandArgs::whole(std::string_view key, std::string_view expected) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  const boost::json::value& value = **v;
  // Boost.JSON keeps a number written with a fraction or an exponent as a double, also 5.0 or 5e3.
  if (const auto* i = value.if_int64()) {
    if (*i < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (*i > 0 &&
         static_cast<std::uint64_t>(*i) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return fail(invalid_value(key, value, expected));
    return static_cast<T>(*i);
  }
  if (const auto* u = value.if_uint64()) {
    if (*u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
      return fail(invalid_value(key, value, expected));
    return static_cast<T>(*u);
  }
  return fail(invalid_type(key, value, expected));
}

Result<std::uint64_t> CommandArgs::whole_u64(std::string_view key) const {
  return whole<std::uint64_t>(key, "u64");
}
Result<std::uint32_t> CommandArgs::whole_u32(std::string_view key) const {
  return whole<std::uint32_t>(key, "u32");
}
Result<std::int32_t> CommandArgs::whole_i32(std::string_view key) const {
  return whole<std::int32_t>(key, "i32");
}

Result<std::int32_t> CommandArgs::rounded_i32(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (!(*v)->is_number()) return fail(invalid_type(key, **v, "i32"));
  const double number = std::round((*v)->to_number<double>());
  // Checked before the cast: a double outside the range has no int to become.
  if (!std::isfinite(number) || number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::int32_t>::max())
    return fail(invalid_value(key, **v, "i32"));
  return static_cast<std::int32_t>(number);
}

Result<std::vector<std::string>> CommandArgs::texts(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  const auto* list = (*v)->if_array();
  if (list == nullptr) return fail(invalid_type(key, **v, "a sequence of strings"));
  std::vector<std::string> out;
  for (const auto& item : *list) {
    if (!item.is_string()) return fail(invalid_type(key, item, "a string"));
    out.emplace_back(item.get_string());
  }
  return out;
}

Result<std::vector<CommandArgs>> CommandArgs::objects(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  const auto* list = (*v)->if_array();
  if (list == nullptr) return fail(invalid_type(key, **v, "a sequence of maps"));
  std::vector<CommandArgs> out;
  for (const auto& item : *list) {
    if (!item.is_object()) return fail(invalid_type(key, item, "a map"));
    out.emplace_back(command_, item);
  }
  return out;
}

Result<const boost::json::value*> CommandArgs::any(std::string_view key) const { return lookup(key); }

Result<CommandArgs> CommandArgs::object(std::string_view key) const {
  auto v = lookup(key);
  if (!v) return fail(v.error());
  if (!(*v)->is_object()) return fail(invalid_type(key, **v, "a map"));
  return CommandArgs(command_, **v);
}

Result<CommandArgs> CommandArgs::optional_object(std::string_view key) const {
  static const boost::json::value kEmpty = boost::json::object{};
  if (absent(key)) return CommandArgs(command_, kEmpty);
  return object(key);
}

}  // namespace vantor
