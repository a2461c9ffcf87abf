// Real conversions with the real ffmpeg, of media generated here.
#include <gtest/gtest.h>

#include "media_tools/ffmpeg_probe.h"
#include "media_tools/media_tools.h"
#include "test_support.h"

namespace vantor::media_tools {
namespace {

using namespace testing;

class RealTranscode : public ::testing::Test {
 protected:
  // The converted copy's stream lines, as ffmpeg reports them.
  static std::string stream_lines(const std::string& path) {
    auto report = run_probe(kRealFfmpeg, path, std::chrono::seconds(30));
    EXPECT_TRUE(report.has_value());
    std::string lines;
    std::istringstream in(report.value_or(""));
    for (std::string line; std::getline(in, line);) {
      if (line.find("Stream #") != std::string::npos) lines += line + "\n";
    }
    return lines;
  }

  // Converts `input` and checks the event sequence and the cache answer.
  std::string convert(const std::string& input) {
    EventLog log;
    const Context context = real_context(root_.path(), log.sink());
    auto answer = transcode_media(context, input, "cue");
    EXPECT_TRUE(answer.has_value()) << answer.error();
    if (!answer) return {};
    const auto percents = log.percents();
    EXPECT_GE(percents.size(), 3u) << input;
    EXPECT_EQ(percents.front(), 0.0);
    EXPECT_EQ(percents.back(), 100.0);
    for (std::size_t i = 1; i + 1 < percents.size(); ++i) {
      EXPECT_GT(percents[i], 0.0);
      EXPECT_LE(percents[i], 99.0);
      if (i > 1) {
        EXPECT_GE(percents[i], percents[i - 1]);
      }
    }
    EXPECT_EQ(get_cached_transcode(context, input), *answer);

    // Present now: at once, without an event.
    const auto count = log.events().size();
    EXPECT_EQ(transcode_media(context, input, "cue"), *answer);
    EXPECT_EQ(log.events().size(), count);
    return std::string(answer->as_string());
  }

  TempDir media_;
  TempDir root_;
};

TEST_F(RealTranscode, Vp9OpusAndAviWithMp3BecomeH264Aac) {
  const auto webm = (media_.path() / "clip.webm").string();
  run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=30:d=10", "-f", "lavfi", "-i", "sine=d=10",
                   "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-c:a", "libopus",
                   "-shortest", webm});
  const auto avi = (media_.path() / "clip.avi").string();
  run_real_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:r=25:d=10", "-f", "lavfi", "-i", "sine=d=10",
                   "-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest", avi});
  for (const auto& input : {webm, avi}) {
    const std::string lines = stream_lines(convert(input));
    EXPECT_NE(lines.find("Video: h264"), std::string::npos) << lines;
    EXPECT_NE(lines.find("yuv420p("), std::string::npos) << lines;
    EXPECT_NE(lines.find("Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo"), std::string::npos)
        << lines;
  }
}

TEST_F(RealTranscode, PictureFormatsTheWebViewCannotDecodeBecomeEvenYuv420p) {
  struct Case {
    const char* file;
    const char* size;
    std::vector<std::string> codec;
    const char* converted_size;
  };
  const Case cases[] = {
      {"odd 444.mkv", "641x361", {"-c:v", "libx264", "-pix_fmt", "yuv444p"}, "640x360"},
      {"ten bit.mkv", "320x240", {"-c:v", "libx264", "-pix_fmt", "yuv420p10le"}, "320x240"},
      {"rgb.mkv", "320x240", {"-c:v", "libx264rgb"}, "320x240"},
  };
  for (const auto& c : cases) {
    const auto input = (media_.path() / c.file).string();
    std::vector<std::string> args = {"-f", "lavfi", "-i", std::string("testsrc2=s=") + c.size + ":r=25:d=2"};
    args.insert(args.end(), c.codec.begin(), c.codec.end());
    args.push_back(input);
    run_real_ffmpeg(args);
    const std::string lines = stream_lines(convert(input));
    EXPECT_NE(lines.find("Video: h264 (High) (avc1 / 0x31637661), yuv420p("), std::string::npos)
        << c.file << lines;
    EXPECT_NE(lines.find(c.converted_size), std::string::npos) << c.file << lines;
  }
}

TEST_F(RealTranscode, AudioWithCoverArtBecomesAudioOnly) {
  const auto cover = (media_.path() / "cover.png").string();
  run_real_ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=301x301:d=1", "-frames:v", "1", cover});
  const auto song = (media_.path() / "song.mp3").string();
  run_real_ffmpeg({"-f", "lavfi", "-i", "sine=d=3", "-i", cover, "-map", "0", "-map", "1", "-c:a",
                   "libmp3lame", "-c:v", "png", "-disposition:v", "attached_pic", song});
  const std::string song_lines = stream_lines(convert(song));
  EXPECT_EQ(song_lines.find("Video:"), std::string::npos) << song_lines;
  EXPECT_NE(song_lines.find("Audio: aac"), std::string::npos) << song_lines;
}

}  // namespace
}  // namespace vantor::media_tools
