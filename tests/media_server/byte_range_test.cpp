#include "media_server/byte_range.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantor::media_server {
namespace {

struct RangeCase {
  std::optional<std::string> header;
  std::uint64_t size;
  ByteWindow expected;
};

TEST(ParseRangeHeader, ReadsEveryFormIntoAWindowClippedToTheFile) {
  const std::uint64_t kSize = 1000;
  const std::uint64_t k20MiB = 20u << 20;
  const std::uint64_t k100MiB = 104857600;
  const RangeCase cases[] = {
      // No range, or one that cannot be read: the whole file, however large.
      {std::nullopt, kSize, {0, 999}},
      {std::nullopt, k20MiB, {0, k20MiB - 1}},
      {"", kSize, {0, 999}},
      {"Bytes=0-99", kSize, {0, 999}},
      {"items=0-99", kSize, {0, 999}},
      {" bytes=0-99", kSize, {0, 999}},
      {"bytes =0-99", kSize, {0, 999}},
      {"bytes=0-99\xC3\xA9", kSize, {0, 999}},
      {"bytes=-", kSize, {0, 999}},
      {"bytes=-abc", kSize, {0, 999}},
      {"bytes=abc-def", kSize, {0, 999}},
      {"bytes=--5", kSize, {0, 999}},
      {"bytes=18446744073709551616-", kSize, {0, 999}},  // 2^64 is not a number
      // Several ranges: the second piece "99,200" is not a number, so one open window.
      {"bytes=0-99,200-299", kSize, {0, 999}},
      // Open ranges run to the end of the file.
      {"bytes=0-", kSize, {0, 999}},
      {"bytes=0-", k100MiB, {0, k100MiB - 1}},
      {"bytes=16777216-", k100MiB, {16777216, k100MiB - 1}},
      {"bytes=5", kSize, {5, 999}},
      {"bytes=5000-", kSize, {999, 999}},
      // Closed ranges as asked, clipped to the last byte.
      {"bytes=100-199", kSize, {100, 199}},
      {"bytes=0-33554431", k100MiB, {0, 33554431}},
      {"bytes=1000-2000", 500, {499, 499}},
      {"bytes=+100-+199", kSize, {100, 199}},
      {"bytes= 100 - 199 ", kSize, {100, 199}},
      {"bytes=\t100-199", kSize, {100, 199}},
      {"bytes=007-010", kSize, {7, 10}},
      {"bytes=100-18446744073709551615", kSize, {100, 999}},
      // Suffix ranges: the last N bytes.
      {"bytes=-100", kSize, {900, 999}},
      {"bytes=-0", kSize, {999, 999}},
      {"bytes=-1000", kSize, {0, 999}},
      {"bytes=-5000", kSize, {0, 999}},
      {"bytes=-+100", kSize, {900, 999}},
      {"bytes=- 100", kSize, {900, 999}},
      {"bytes=-1", 1, {0, 0}},
      // Inverted: the end before the start is kept for the caller to refuse.
      {"bytes=500-100", kSize, {500, 100}},
      {"bytes=500-499", kSize, {500, 499}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header.value_or("<none>") + " size " + std::to_string(c.size));
    EXPECT_EQ(parse_range_header(c.header, c.size), c.expected);
  }
}

}  // namespace
}  // namespace vantor::media_server
