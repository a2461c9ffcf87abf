#include "media_server/content_type.h"

#include <gtest/gtest.h>

#include <string>

namespace vantor::media_server {
namespace {

TEST(MimeTypeForPath, MapsTheLastExtensionWithoutLetterCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"/media/Clip.MP4", "video/mp4"},
      {"/media/clip.m4v", "video/mp4"},
      {"/media/clip.webm", "video/webm"},
      {"/media/clip.ogv", "video/ogg"},
      {"/media/clip.mov", "video/quicktime"},
      {"/media/clip.avi", "video/x-msvideo"},
      {"/media/clip.mkv", "video/x-matroska"},
      {"/media/clip.ts", "video/mp2t"},
      {"/media/song.mp3", "audio/mpeg"},
      {"/media/song.wav", "audio/wav"},
      {"/media/song.flac", "audio/flac"},
      {"/media/song.aac", "audio/aac"},
      {"/media/song.m4a", "audio/mp4"},
      {"/media/song.Ogg", "audio/ogg"},
      {"/media/song.wma", "audio/x-ms-wma"},
      {"/media/show.tar.ogg", "audio/ogg"},
      {"C:\\media\\Clip.MP4", "video/mp4"},
      {"/media/clip.wmv", "application/octet-stream"},
      {"/media/clip.flv", "application/octet-stream"},
      {"/media/.mp4", "application/octet-stream"},   // a leading dot only: no extension
      {"/media/clip.", "application/octet-stream"},  // empty extension
      {"/media/clip", "application/octet-stream"},
      {"/media.mp4/clip", "application/octet-stream"},  // the folder's extension does not count
      {"C:\\media.mp4\\clip", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(mime_type_for_path(path), type);
  }
}

}  // namespace
}  // namespace vantor::media_server
