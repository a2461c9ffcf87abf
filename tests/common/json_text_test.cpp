#include "common/json_text.h"

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include <limits>

using vantor::format_json_number;
using vantor::to_json_text;

TEST(JsonText, NumbersInShortestFormWithFraction) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {3.0, "3.0"},     {0.0, "0.0"},   {100.0, "100.0"}, {83.45, "83.45"},       {0.1, "0.1"},
      {-2.5, "-2.5"},   {29.97002997002997, "29.97002997002997"},                 {1e21, "1e+21"},
      {std::numeric_limits<double>::infinity(), "null"}, {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_json_number(c.value), c.text) << c.value;
}

TEST(JsonText, KeepsKeyOrderIntegersAndEscapes) {
  boost::json::object o;
  o["duration"] = 30.0;
  o["width"] = 640;
  o["name"] = "a \"b\"\n";
  o["list"] = boost::json::array{1, 2.5, nullptr, true};
  EXPECT_EQ(to_json_text(o), R"({"duration":30.0,"width":640,"name":"a \"b\"\n","list":[1,2.5,null,true]})");
}

TEST(JsonText, RoundTripsThroughTheParser) {
  auto text = to_json_text(boost::json::array{0.1 + 0.2, 1e-7, 123456789.125});
  auto back = boost::json::parse(text).as_array();
  EXPECT_EQ(back[0].as_double(), 0.1 + 0.2);
  EXPECT_EQ(back[1].as_double(), 1e-7);
  EXPECT_EQ(back[2].as_double(), 123456789.125);
}

#include "common/utf8.h"

TEST(Utf8, AcceptsWellFormedAndRefusesTheRest) {
  struct Case {
    std::string_view text;
    bool valid;
  } cases[] = {
      {"", true}, {"plain", true}, {"caf\xC3\xA9", true}, {"\xE2\x80\x94", true}, {"\xF0\x9F\x8E\xAC", true},
      {"\xC3", false}, {"\xC0\xAF", false}, {"\xE0\x80\xAF", false}, {"\xED\xA0\x80", false},
      {"\xF4\x90\x80\x80", false}, {"\xFF", false}, {"a\x80z", false},
  };
  for (const auto& c : cases) EXPECT_EQ(vantor::is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, RepairReplacesEachMaximalInvalidSubpartOnce) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},                 // a cut sequence is one replacement
      {"\xE2\x82x", "\xEF\xBF\xBDx"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},     // overlong: two bytes, two replacements
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
  };
  for (const auto& c : cases) EXPECT_EQ(vantor::repair_utf8(c.in), c.out);
}
