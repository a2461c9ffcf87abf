#include "common/command_args.h"

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>

using vantor::CommandArgs;
namespace json = boost::json;

namespace {

enum class Kind { kText, kBoolean, kNumber, kOptionalNumber, kU64, kU32, kI32, kRoundedI32, kOptionalText, kTexts };

// The reader's answer as text: the value read, "none", or "error: <text>".
std::string read(Kind kind, std::string_view command, std::string_view key, std::string_view args_json) {
  json::value args = json::parse(args_json);
  CommandArgs a(command, args);
  auto show = [](const auto& r) -> std::string {
    if (!r) return "error: " + r.error();
    using T = std::decay_t<decltype(*r)>;
    if constexpr (std::is_same_v<T, std::string>)
      return *r;
    else if constexpr (std::is_same_v<T, bool>)
      return *r ? "true" : "false";
    else if constexpr (std::is_same_v<T, std::optional<double>>)
      return *r ? std::to_string(**r) : "none";
    else if constexpr (std::is_same_v<T, std::optional<std::string>>)
      return *r ? **r : "none";
    else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
      std::string out;
      for (const auto& s : *r) out += "[" + s + "]";
      return out;
    }
    else
      return std::to_string(*r);
  };
  switch (kind) {
    case Kind::kText:
      return show(a.text(key));
    case Kind::kBoolean:
      return show(a.boolean(key));
    case Kind::kNumber:
      return show(a.number(key));
    case Kind::kOptionalNumber:
      return show(a.optional_number(key));
    case Kind::kU64:
      return show(a.whole_u64(key));
    case Kind::kU32:
      return show(a.whole_u32(key));
    case Kind::kI32:
      return show(a.whole_i32(key));
    case Kind::kRoundedI32:
      return show(a.rounded_i32(key));
    case Kind::kOptionalText:
      return show(a.optional(key, &CommandArgs::text));
    case Kind::kTexts:
      return show(a.texts(key));
  }
  return {};
}

std::string refused(std::string_view key, std::string_view command, std::string_view reason) {
  return "error: invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace

TEST(CommandArgs, ReadsEachKindByItsRule) {
  const char* fade = "trigger_native_fade";
  const char* overlay = "create_fade_overlay";
  struct Case {
    Kind kind;
    const char* command;
    const char* key;
    const char* args;
    std::string expected;
  } cases[] = {
      // whole unsigned 64-bit: no fraction, no exponent, not negative
      {Kind::kU64, fade, "durationMs", R"({"durationMs":1500})", "1500"},
      {Kind::kU64, fade, "durationMs", R"({"durationMs":18446744073709551615})", "18446744073709551615"},
      {Kind::kU64, fade, "durationMs", R"({"durationMs":2.5})",
       refused("durationMs", fade, "invalid type: floating point `2.5`, expected u64")},
      {Kind::kU64, fade, "durationMs", R"({"durationMs":-1})",
       refused("durationMs", fade, "invalid value: integer `-1`, expected u64")},
      {Kind::kU64, fade, "durationMs", R"({"durationMs":5.0})",
       refused("durationMs", fade, "invalid type: floating point `5.0`, expected u64")},
      {Kind::kU64, fade, "durationMs", R"({"durationMs":5e3})",
       refused("durationMs", fade, "invalid type: floating point `5000.0`, expected u64")},
      {Kind::kU64, fade, "durationMs", R"({"durationMs":"5"})",
       refused("durationMs", fade, "invalid type: string \"5\", expected u64")},
      // number: whole or fractional
      {Kind::kNumber, fade, "targetOpacity", R"({"targetOpacity":1})", "1.000000"},
      {Kind::kNumber, fade, "targetOpacity", R"({"targetOpacity":-0.25})", "-0.250000"},
      {Kind::kNumber, fade, "targetOpacity", R"({"targetOpacity":null})",
       refused("targetOpacity", fade, "invalid type: null, expected f64")},
      // optional number: missing or null give none
      {Kind::kOptionalNumber, fade, "startOpacity", R"({"startOpacity":null})", "none"},
      {Kind::kOptionalNumber, fade, "startOpacity", R"({})", "none"},
      {Kind::kOptionalNumber, fade, "startOpacity", R"({"startOpacity":0.5})", "0.500000"},
      {Kind::kOptionalNumber, fade, "startOpacity", R"({"startOpacity":"0.5"})",
       refused("startOpacity", fade, "invalid type: string \"0.5\", expected option")},
      // whole signed and unsigned 32-bit
      {Kind::kI32, overlay, "x", R"({"x":-100})", "-100"},
      {Kind::kI32, overlay, "x", R"({"x":-2147483648})", "-2147483648"},
      {Kind::kI32, overlay, "x", R"({"x":2147483648})",
       refused("x", overlay, "invalid value: integer `2147483648`, expected i32")},
      {Kind::kI32, overlay, "x", R"({"x":-2147483649})",
       refused("x", overlay, "invalid value: integer `-2147483649`, expected i32")},
      {Kind::kU32, overlay, "width", R"({"width":4294967295})", "4294967295"},
      {Kind::kU32, overlay, "width", R"({"width":-1})",
       refused("width", overlay, "invalid value: integer `-1`, expected u32")},
      {Kind::kU32, overlay, "width", R"({"width":4294967296})",
       refused("width", overlay, "invalid value: integer `4294967296`, expected u32")},
      {Kind::kU32, overlay, "width", R"({"width":18446744073709551615})",
       refused("width", overlay, "invalid value: integer `18446744073709551615`, expected u32")},
      {Kind::kU32, overlay, "width", R"({"width":1.0})",
       refused("width", overlay, "invalid type: floating point `1.0`, expected u32")},
      // boolean: only true and false
      {Kind::kBoolean, "set_keep_awake", "active", R"({"active":false})", "false"},
      {Kind::kBoolean, "set_keep_awake", "active", R"({"active":1})",
       refused("active", "set_keep_awake", "invalid type: integer `1`, expected a boolean")},
      {Kind::kBoolean, "set_keep_awake", "active", R"({"active":"true"})",
       refused("active", "set_keep_awake", "invalid type: string \"true\", expected a boolean")},
      // text; missing keys and arguments that are no object
      {Kind::kText, "save_app_state", "stateJson", R"({"stateJson":""})", ""},
      {Kind::kText, "save_app_state", "stateJson", R"({"stateJson":{"a":1}})",
       refused("stateJson", "save_app_state", "invalid type: map, expected a string")},
      {Kind::kText, "save_app_state", "stateJson", R"({"statejson":"x"})",
       refused("stateJson", "save_app_state", "command save_app_state missing required key stateJson")},
      {Kind::kText, "save_app_state", "stateJson", R"(["x"])",
       refused("stateJson", "save_app_state", "command save_app_state missing required key stateJson")},
      {Kind::kText, "save_app_state", "stateJson", R"(null)",
       refused("stateJson", "save_app_state", "command save_app_state missing required key stateJson")},
      {Kind::kU32, overlay, "width", R"("width")",
       refused("width", overlay, "command create_fade_overlay missing required key width")},
      // window pixels: any finite number, rounded, checked against the range before the cast
      {Kind::kRoundedI32, "set_position", "x", R"({"x":12.6})", "13"},
      {Kind::kRoundedI32, "set_position", "x", R"({"x":-2147483648})", "-2147483648"},
      {Kind::kRoundedI32, "set_position", "x", R"({"x":1e300})",
       refused("x", "set_position", "invalid value: floating point `1e+300`, expected i32")},
      {Kind::kRoundedI32, "set_position", "x", R"({"x":-2147483648.6})",
       refused("x", "set_position", "invalid value: floating point `-2147483648.6`, expected i32")},
      {Kind::kRoundedI32, "set_position", "x", R"({"x":"1"})",
       refused("x", "set_position", "invalid type: string \"1\", expected i32")},
      // keys that may be left out: missing or null, else the kind's own rule
      {Kind::kOptionalText, "open", "title", R"({})", "none"},
      {Kind::kOptionalText, "open", "title", R"({"title":null})", "none"},
      {Kind::kOptionalText, "open", "title", R"({"title":7})",
       refused("title", "open", "invalid type: integer `7`, expected a string")},
      {Kind::kTexts, "open", "extensions", R"({"extensions":["mp4","wav"]})", "[mp4][wav]"},
      {Kind::kTexts, "open", "extensions", R"({"extensions":["mp4",3]})",
       refused("extensions", "open", "invalid type: integer `3`, expected a string")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(read(c.kind, c.command, c.key, c.args), c.expected) << c.key << " in " << c.args;
}
