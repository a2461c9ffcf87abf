// native_open and the frame commands against the real ffmpeg, with media generated here.
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "media_tools/frame_decoder.h"
#include "media_tools/media_tools.h"
#include "test_support.h"

namespace vantor::media_tools {
namespace {

using namespace testing;

class MediaCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    media_ = new TempDir;
    const auto& m = media_->path();
    run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=2", "-f", "lavfi", "-i", "sine=d=2",
                     "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
                     (m / "h264 aac é.mp4").string()});
    run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=30:d=2", "-f", "lavfi", "-i", "sine=d=2",
                     "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus",
                     "-shortest", (m / "vp9.webm").string()});
    run_real_ffmpeg({"-f", "lavfi", "-i", "sine=d=2", "-c:a", "libmp3lame", (m / "audio.mp3").string()});
    // 2 s of one RGBA colour, stored losslessly, so the decoded bytes are known exactly.
    std::string pixels;
    for (int i = 0; i < 64 * 48 * 20; ++i) pixels += "\x33\x66\x99\xff";
    write_file(m / "solid.rgba", pixels);
    run_real_ffmpeg({"-f", "rawvideo", "-pix_fmt", "rgba", "-s", "64x48", "-r", "10", "-i",
                     (m / "solid.rgba").string(), "-c:v", "png", (m / "solid.mkv").string()});
    run_real_ffmpeg({"-f", "lavfi", "-i", "color=c=0x336699:s=64x48:r=25:d=1", "-c:v", "libx264", "-f",
                     "h264", (m / "raw.h264").string()});
  }
  static void TearDownTestSuite() {
    delete media_;
    media_ = nullptr;
  }
  static std::string media(const char* name) { return (media_->path() / name).string(); }

  TempDir root_;
  Context context_ = real_context(root_.path());
  static TempDir* media_;
};

TempDir* MediaCommands::media_ = nullptr;

TEST_F(MediaCommands, NativeOpenAnswersMediaInfo) {
  struct Case {
    const char* file;
    const char* json;
  };
  const Case cases[] = {
      {"h264 aac é.mp4",
       R"({"duration":2.0,"width":320,"height":240,"fps":25.0,"video_codec":"h264","audio_codec":"aac",)"
       R"("has_video":true,"has_audio":true})"},
      {"vp9.webm",
       R"({"duration":2.01,"width":640,"height":360,"fps":30.0,"video_codec":"vp9","audio_codec":"opus",)"
       R"("has_video":true,"has_audio":true})"},
      {"audio.mp3", R"({"duration":2.04,"width":0,"height":0,"fps":0.0,"video_codec":"","audio_codec":"mp3",)"
                    R"("has_video":false,"has_audio":true})"},
      {"missing.mp4", R"({"duration":0.0,"width":0,"height":0,"fps":0.0,"video_codec":"","audio_codec":"",)"
                      R"("has_video":false,"has_audio":false})"},
  };
  for (const auto& c : cases) {
    auto answer = native_open(context_, media(c.file));
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(to_json_text(*answer), c.json) << c.file;
  }
}

TEST_F(MediaCommands, RefusalsComeBeforeTheFfmpegLookup) {
  const Context no_ffmpeg{root_.path() / "nowhere", {}, {}, {}};
  struct Case {
    std::string path;
    std::uint32_t width, height;
    const char* error;
  };
  const Case cases[] = {
      {"file:///srv/media/clip.mp4", 0, 0, "Protocol URIs are not allowed"},
      {"C://media/clip.mp4", 64, 48, "Protocol URIs are not allowed"},
      {"http:host:9/x", 64, 48, "Path must be absolute"},
      {"concat:/a|/b", 64, 48, "Path must be absolute"},
      {"pipe:0", 64, 48, "Path must be absolute"},
      {"-", 64, 48, "Path must be absolute"},
      {"", 64, 48, "Path must be absolute"},
      {"/srv/clip.mp4", 4097, 48, "Invalid frame dimensions 4097x48 (max 4096)"},
      {"/srv/clip.mp4", 64, 0, "Invalid frame dimensions 64x0 (max 4096)"},
  };
  for (const auto& c : cases) {
    if (c.width == 64 && c.height == 48) {
      auto opened = native_open(no_ffmpeg, c.path);
      ASSERT_FALSE(opened.has_value()) << c.path;
      EXPECT_EQ(opened.error(), c.error) << c.path;
    }
    for (auto* command : {&native_seek_frame, &native_seek_frame_raw}) {
      auto frame = (*command)(no_ffmpeg, c.path, 1.0, c.width, c.height);
      ASSERT_FALSE(frame.has_value()) << c.path;
      EXPECT_EQ(frame.error(), c.error) << c.path;
    }
  }
  // Past the refusals, the lookup answers.
  auto opened = native_open(no_ffmpeg, "/srv/clip.mp4");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "ffmpeg not found at: " + (root_.path() / "nowhere/resources/ffmpeg").string());
}

TEST_F(MediaCommands, FramesDecodeToTheRequestedSizeAndBytes) {
  auto payload = native_seek_frame(context_, media("solid.mkv"), 1.0, 2, 1);
  ASSERT_TRUE(payload.has_value()) << payload.error();
  // 0x33 0x66 0x99 0xff twice, in standard padded Base64.
  EXPECT_EQ(to_json_text(*payload),
            R"({"width":2,"height":1,"pts":1.0,"data_base64":"M2aZ/zNmmf8=","data_len":8})");

  auto raw = native_seek_frame_raw(context_, media("solid.mkv"), 0.5, 1, 1);
  ASSERT_TRUE(raw.has_value()) << raw.error();
  EXPECT_EQ(to_json_text(*raw), "[51,102,153,255]");

  auto scaled = native_seek_frame(context_, media("h264 aac é.mp4"), 1.5, 1280, 720);
  ASSERT_TRUE(scaled.has_value()) << scaled.error();
  EXPECT_EQ(scaled->at("data_len").to_number<std::uint64_t>(), 1280u * 720 * 4);
  EXPECT_EQ(scaled->at("data_base64").as_string().size(), (1280u * 720 * 4 + 2) / 3 * 4);
}

TEST_F(MediaCommands, FramesPastTheInputSeekAndFromRawStreams) {
  // 7 s into a 2 s file: the input seek of 2 s lands past the end.
  auto past_end = native_seek_frame(context_, media("solid.mkv"), 7.0, 1280, 720);
  ASSERT_FALSE(past_end.has_value());
  EXPECT_EQ(past_end.error(), "Incomplete frame: got 0 bytes, expected 3686400");
  auto missing = native_seek_frame(context_, media("missing.mp4"), 0.0, 16, 16);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Incomplete frame: got 0 bytes, expected 1024");
  auto no_video = native_seek_frame(context_, media("audio.mp3"), 0.5, 16, 16);
  ASSERT_FALSE(no_video.has_value());
  // A raw H.264 stream gives its first frame when no input seek is made.
  auto raw_stream = native_seek_frame_raw(context_, media("raw.h264"), 0.0, 1, 1);
  ASSERT_TRUE(raw_stream.has_value()) << raw_stream.error();
  EXPECT_EQ(raw_stream->as_array().size(), 4u);
}

}  // namespace
}  // namespace vantor::media_tools
