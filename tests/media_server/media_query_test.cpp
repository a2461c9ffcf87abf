#include "media_server/media_query.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::media_server {
namespace {

TEST(DecodeMediaQuery, DecodesFormEncodingAndTheOnePathKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"path=%2Fmedia%2Fclip.mp4", "/media/clip.mp4"},
      {"path=/media/my+clip%2B1.mp4", "/media/my clip+1.mp4"},
      {"&&path=/a&other=1&", "/a"},
      {"other=/x&path=/a=b", "/a=b"},  // the value is split at the first "=" only
      {"pa%74h=/a", "/a"},             // names are decoded too
      {"path=/caf%C3%A9.mp4", "/caf\xC3\xA9.mp4"},
      {"path=/bad%FF.mp4", "/bad\xEF\xBF\xBD.mp4"},               // invalid UTF-8 becomes U+FFFD
      {"path=/cut%E2%82.mp4", "/cut\xEF\xBF\xBD.mp4"},            // a cut sequence is one U+FFFD
      {"path=/100%25%zz%", "/100%%zz%"},                          // "%" without two hex digits stays
      {"path", ""},
      {"path=", ""},
  };
  for (const auto& [query, path] : cases) {
    SCOPED_TRACE(query);
    const auto decoded = decode_media_query(query);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->path, path);
  }
}

TEST(DecodeMediaQuery, ReadsTheKeyBesideThePath) {
  EXPECT_EQ(decode_media_query("key=ab%63&path=/a")->key, "abc");
  EXPECT_EQ(decode_media_query("path=/a&keys=abc")->key, "");
}

TEST(DecodeMediaQuery, RefusesAMissingOrRepeatedPathOrKey) {
  EXPECT_EQ(decode_media_query("").error(), "missing field `path`");
  EXPECT_EQ(decode_media_query("key=abc").error(), "missing field `path`");
  EXPECT_EQ(decode_media_query("paths=/a&Path=/b").error(), "missing field `path`");
  EXPECT_EQ(decode_media_query("path=/a&path=/a").error(), "duplicate field `path`");
  EXPECT_EQ(decode_media_query("path=/a&key=abc&key=abc").error(), "duplicate field `key`");
}

TEST(IsAcceptableMediaPath, WantsAbsolutePathsWithoutParentComponents) {
  const std::pair<std::string, bool> cases[] = {
      {"/media/clip.mp4", true},
      {"/media/./clip.mp4", true},
      {"/media/..clip.mp4", true},
      {"/media/clip..mp4", true},
      {"/", true},
      {"", false},
      {"media/clip.mp4", false},
      {"C:\\media\\clip.mp4", false},
      {"/media/../etc/passwd", false},
      {"/media/..", false},
      {"/..", false},
      {"/media\\..\\etc", false},
      {std::string("/media/clip.mp4\0.txt", 20), false},
  };
  for (const auto& [path, acceptable] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(is_acceptable_media_path(path), acceptable);
  }
}

}  // namespace
}  // namespace vantor::media_server
