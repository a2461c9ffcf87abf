// The locator and the frame decoder with fake ffmpeg programs: faults that the real one never shows.
#include <gtest/gtest.h>

#include "common/json_text.h"
#include "media_tools/ffmpeg_locator.h"
#include "media_tools/ffmpeg_probe.h"
#include "media_tools/frame_decoder.h"
#include "media_tools/media_tools.h"
#include "test_support.h"

namespace vantor::media_tools {
namespace {

using namespace testing;

TEST(FrameArgs, SeekPointsAndSize) {
  struct Case {
    double time;
    std::vector<std::string> seeks;  // what precedes "-i", then the offset after the input
  };
  const Case cases[] = {
      {12.5, {"-ss", "7.500000", "5.000000"}},
      {12.3, {"-ss", "7.300000", "5.000000"}},
      {3.0, {"3.000000"}},
      {5.0, {"5.000000"}},
      {0.0, {"0.000000"}},
      {-2.0, {"-2.000000"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> expected(c.seeks.begin(), c.seeks.end() - 1);
    expected.insert(expected.end(), {"-i", "/srv/a b.mp4", "-ss", c.seeks.back(), "-frames:v", "1", "-f",
                                     "rawvideo", "-pix_fmt", "rgba", "-s", "640x360", "-y", "pipe:1"});
    EXPECT_EQ(frame_args("/srv/a b.mp4", c.time, 640, 360), expected) << c.time;
  }
  EXPECT_EQ(format_seconds6(1e20), "100000000000000000000.000000");
}

class FakeFfmpeg : public ::testing::Test {
 protected:
  Context context() const { return Context{root_.path() / "app", root_.path() / "src", {}, {}}; }
  std::filesystem::path app(const char* relative) const { return root_.path() / "app" / relative; }
  TempDir root_;
};

TEST_F(FakeFfmpeg, LocatorTriesTheCandidatesInOrder) {
  const auto first = app("resources/ffmpeg");
  const auto beside = app("ffmpeg");
  const auto development = root_.path() / "src/resources/ffmpeg";
  auto found = [&] { return resolve_ffmpeg_path(root_.path() / "app", root_.path() / "src"); };

  auto none = found();
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error(), "ffmpeg not found at: " + first.string());
  // Put in place while the program runs: found by the next call.
  write_script(development, "exit 0");
  EXPECT_EQ(found(), development);
  write_script(beside, "exit 0");
  EXPECT_EQ(found(), beside);
  write_script(first, "exit 0");
  EXPECT_EQ(found(), first);
  // A dangling link is absent.
  std::filesystem::remove(first);
  std::filesystem::create_symlink(root_.path() / "gone", first);
  EXPECT_EQ(found(), beside);

  auto no_folder = resolve_ffmpeg_path({}, root_.path() / "src");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_TRUE(no_folder.error().starts_with("Cannot resolve resource dir: "));
}

TEST_F(FakeFfmpeg, FolderNamedFfmpegIsChosenAndFailsToStart) {
  std::filesystem::create_directories(app("resources/ffmpeg"));
  write_script(app("ffmpeg"), "exit 0");
  auto opened = native_open(context(), "/srv/media/clip.mp4");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "FFmpeg probe failed: Permission denied");
  auto frame = native_seek_frame(context(), "/srv/media/clip.mp4", 1.0, 2, 2);
  ASSERT_FALSE(frame.has_value());
  EXPECT_EQ(frame.error(), "FFmpeg decode failed to start: Permission denied");
}

TEST_F(FakeFfmpeg, ProbeThatNeverEndsIsCutOff) {
  write_script(app("resources/ffmpeg"), "trap '' TERM\nexec sleep 1000");
  auto report = probe_media(app("resources/ffmpeg"), "/srv/media/fifo", std::chrono::milliseconds(200));
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error(), "FFmpeg probe failed: timed out");
  EXPECT_EQ(ffmpeg_probe_duration(app("resources/ffmpeg"), "/srv/media/fifo", std::chrono::milliseconds(200)),
            std::nullopt);
}

TEST_F(FakeFfmpeg, OnlyTheByteCountDecidesAFrame) {
  struct Case {
    const char* body;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      // The whole 2x1 frame, then a failure status: a success.
      {R"(printf '\001\002\003\004\005\006\007\010'; exit 1)", {}},
      {R"(printf '\001\002\003'; exit 0)", "Incomplete frame: got 3 bytes, expected 8"},
      {"exit 0", "Incomplete frame: got 0 bytes, expected 8"},
      // The frame, then standard output closed while the program lingers past the limit.
      {R"(printf '\001\002\003\004\005\006\007\010'; exec >&-; trap '' TERM; exec sleep 1000)", {}},
      {"trap '' TERM\nexec sleep 1000", "FFmpeg decode failed to start: timed out"},
  };
  for (const auto& c : cases) {
    write_script(app("resources/ffmpeg"), c.body);
    auto frame =
        extract_frame(app("resources/ffmpeg"), "/srv/m.mp4", 2.5, 2, 1, std::chrono::milliseconds(300));
    if (c.error) {
      ASSERT_FALSE(frame.has_value()) << c.body;
      EXPECT_EQ(frame.error(), *c.error);
    } else {
      ASSERT_TRUE(frame.has_value()) << c.body << ": " << frame.error();
      EXPECT_EQ(frame->data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
      EXPECT_EQ(frame->pts, 2.5);
      EXPECT_EQ(to_json_text(frame_payload_json(*frame)),
                R"({"width":2,"height":1,"pts":2.5,"data_base64":"AQIDBAUGBwg=","data_len":8})");
    }
  }
}

TEST_F(FakeFfmpeg, LargestFrameIsAccepted) {
  write_script(app("resources/ffmpeg"), "exec head -c 67108864 /dev/zero");
  auto frame = native_seek_frame(context(), "/srv/m.mp4", 0.0, 4096, 4096);
  ASSERT_TRUE(frame.has_value()) << frame.error();
  EXPECT_EQ(frame->at("data_len").to_number<std::uint64_t>(), 67108864u);
  EXPECT_EQ(frame->at("data_base64").as_string().size(), 89478488u);
}

}  // namespace
}  // namespace vantor::media_tools
