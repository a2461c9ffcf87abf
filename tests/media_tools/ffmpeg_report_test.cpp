#include "media_tools/ffmpeg_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/json_text.h"
#include "media_tools/text_reading.h"
#include "test_support.h"

namespace vantor::media_tools {
namespace {

// `lines` as the description of one input, the way ffmpeg heads it.
std::string described(const std::string& lines) {
  return "Input #0, matroska,webm, from '/srv/media/clip.mkv':\n" + lines;
}

// The names of the inputs of the reports made here.
constexpr std::string_view kLineFeedName =
    "show\n  Duration: 09:09:09.00, x\n  Stream #0:7: Video: evil, 4000x3000, 5 fps\n.mp4";
constexpr std::string_view kQuoteInName =
    "cue':\n  Duration: 09:09:09.00, x\n  Stream #0:7: Video: evil, 4000x3000, 5 fps\n.ts";

std::string video_line(const std::string& rest) {
  return described("  Stream #0:0: Video: h264 (High), yuv420p, " + rest);
}

TEST(TextReading, ReadsNumbersIndependentlyOfLocale) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"83.45", 83.45}, {"+1.5", 1.5},
      {"-2", -2.0},     {"1e3", 1000.0},
      {"00", 0.0},      {"", {}},
      {"1.5 ", {}},     {" 1.5", {}},
      {"90k", {}},      {"+", {}},
      {"+-1", {}},      {"0x10", {}},
      {"1,5", {}},      {"1e400", std::numeric_limits<double>::infinity()},
      {"nan(1)", {}},   {"inf(1)", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(read_decimal(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isinf(*read_decimal("Infinity")));
  EXPECT_TRUE(std::isnan(*read_decimal("nan")));

  EXPECT_EQ(read_whole_u32("+16"), 16u);
  EXPECT_EQ(read_whole_u32("4294967295"), 4294967295u);
  for (const char* refused : {"", "+", "-1", "4294967296", "16 ", "1.0", "+-1"}) {
    EXPECT_EQ(read_whole_u32(refused), std::nullopt) << refused;
  }
  EXPECT_EQ(read_whole_i64("-5"), -5);
  EXPECT_EQ(read_whole_i64("+5"), 5);
  for (const char* refused : {"", "+", "-", "+-5", "9223372036854775808", "2.5", "5x"}) {
    EXPECT_EQ(read_whole_i64(refused), std::nullopt) << refused;
  }
}

TEST(TextReading, RepairsUtf8AndTrimsUnicodeWhiteSpace) {
  EXPECT_EQ(repair_utf8("a\xff"
                        "b"),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(repair_utf8("\xE2\x82"), "\xEF\xBF\xBD");  // a cut sequence is one replacement
  EXPECT_EQ(repair_utf8("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));
  EXPECT_EQ(trim("\t\xC2\xA0 x y\xE3\x80\x80\r"), "x y");
  EXPECT_EQ(first_word("\xE2\x80\x83 h264, yuv"), "h264,");
  EXPECT_EQ(first_word(" \t "), "");
}

TEST(ReportParser, DurationRuleFollowsTheLineForm) {
  struct Case {
    const char* after_marker;
    std::optional<double> first;  // ffmpeg_probe_duration's reading of this line alone
  };
  const Case cases[] = {
      {" 00:01:23.45, start: 0.000000, bitrate: 512 kb/s", 83.45},
      {" 1:2:3.5, start: 0", 3723.5},
      {" N/A, start: 0.000000, bitrate: N/A", {}},
      {" 00:00:05.00", {}},
      {" 00 : 01 : 23.45, start: 0", {}},
      {" 00:01, start: 0", {}},
      {" nan(1):00:00.00, start: 0", {}},
  };
  for (const auto& c : cases) {
    const std::string report = described(std::string("  Duration:") + c.after_marker + "\n");
    EXPECT_EQ(parse_report_duration(report), c.first) << c.after_marker;
    EXPECT_EQ(parse_media_report(report).duration, c.first.value_or(0.0)) << c.after_marker;
  }
}

TEST(ReportParser, EntryPointsPickDifferentDurationLines) {
  const std::string two = described("  Duration: 00:00:01.00, start: 0\n  Duration: 00:00:02.00, start: 0\n");
  EXPECT_EQ(parse_media_report(two).duration, 2.0);
  EXPECT_EQ(parse_report_duration(two), 1.0);

  // A line whose pieces do not read: the full parse keeps the earlier value and goes on, the
  // duration probe stops there although a later line would read.
  const std::string unreadable = described(
      "  Duration: 00:00:01.00, start: 0\n  Duration: 00 : 00 : 09, start: 0\n  Duration: 00:00:03.00, x\n");
  EXPECT_EQ(parse_media_report(unreadable).duration, 3.0);
  EXPECT_EQ(parse_report_duration(described("  Duration: a:b:c, s\n  Duration: 00:00:03.00, s\n")),
            std::nullopt);
  // Lines that stop before the pieces are read are skipped by both.
  EXPECT_EQ(
      parse_report_duration(described("  Duration: N/A, s\n  Duration: 00:01, s\n  Duration: 0:0:4, s")),
      4.0);
}

TEST(ReportParser, OnlyLinesInFfmpegsOwnLayoutCount) {
  // Each report's true facts: 2 s, a vp9 picture of 640x360 at 30 fps. Every other line holds
  // markers where ffmpeg never writes a fact of its own.
  const MediaInfo truth{2.0, 640, 360, 30.0, "vp9", "", true, false};
  const std::string duration = "  Duration: 00:00:02.00, start: 0.000000, bitrate: 667 kb/s\n";
  const std::string stream = "  Stream #0:0: Video: vp9, yuv420p(tv), 640x360, 30 fps, 30 tbr, 1k tbn\n";
  struct Case {
    const char* what;
    std::string report;
  };
  const Case cases[] = {
      {"tag values",
       "Input #0, matroska,webm, from '/srv/media/clip.mkv':\n"
       "  Metadata:\n"
       "    title           : Audio: mp3, Video: fake 3840x2160, 50 fps\n"
       "    comment         : Duration: 00:09:59.00, start: 0\n"
       "                    :   Stream #0:9: Audio: mp3\n" +
           duration + stream +
           "    Metadata:\n"
           "      DESCRIPTION     : Video: h264 1280x720, 25 fps\n"
           "      Duration: 01:00:00.00, x: tag key at the depth of a stream's tags\n"},
      {"markers in a one-line name",
       "Input #0, matroska,webm, from '/srv/media/Video: x 1920x1080, 60 fps, Duration: 01:00:00.00, "
       ".mkv':\n" +
           duration + stream},
      {"a name that goes on over lines",
       "Input #0, matroska,webm, from '/srv/media/a\n  Duration: 01:00:00.00, x\n  Stream #0:7: Video: evil, "
       "4000x3000, 5 fps\n.mkv':\n" +
           duration + stream},
      {"a program's streams, two or four deep",
       "Input #0, mpegts, from '/srv/media/clip.ts':\n" + duration +
           "  Program 1 \n"
           "    Metadata:\n"
           "      service_name    : Service01\n"
           "    Stream #0:0[0x100]: Video: vp9, yuv420p(tv), 640x360, 30 fps, 30 tbr, 90k tbn\n"},
      {"wrong depths and lines after the description",
       "Input #0, matroska,webm, from '/srv/media/clip.mkv':\n" + duration + stream +
           "   Duration: 01:00:00.00, x\n"
           "    Stream #0:7: Video: evil, 4000x3000, 5 fps\n"
           "\tStream #0:8: Video: evil, 4000x3000, 5 fps\n"
           "Stream #0:9: Audio: mp3\n"
           "  Duration: 01:00:00.00, x\n"},
      {"no input header",
       "  Duration: 01:00:00.00, x\n  Stream #0:7: Audio: mp3\nInput #0, webm, from 'x':\n" + duration +
           stream},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_media_report(c.report), truth) << c.what;
    EXPECT_EQ(parse_report_duration(c.report), 2.0) << c.what;
  }
}

TEST(ReportParser, PictureSizeWords) {
  struct Case {
    const char* word;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {"1920x1080", 1920, 1080}, {"16x16", 16, 16},   {"16384x16384", 16384, 16384}, {"+640x+360", 640, 360},
      {"15x100", 0, 0},          {"16385x100", 0, 0}, {"1920x1080x2", 0, 0},         {"0x31637661", 0, 0},
  };
  for (const auto& c : cases) {
    const MediaInfo info = parse_media_report(video_line(std::string(c.word) + ", 25 fps"));
    EXPECT_EQ(info.width, c.width) << c.word;
    EXPECT_EQ(info.height, c.height) << c.word;
  }
  // The last accepted word of any video line wins; a later line without one keeps it.
  const MediaInfo two = parse_media_report(video_line("320x240") + "\n" + video_line("640x480 [SAR 1:1]") +
                                           "\n" + video_line("no size"));
  EXPECT_EQ(two.width, 640u);
  EXPECT_EQ(two.height, 480u);
}

TEST(ReportParser, FrameRatePieces) {
  struct Case {
    const char* pieces;
    double fps;
  };
  const Case cases[] = {
      {"25 fps, 50 tbr", 50.0}, {"50 tbr, 25 fps", 25.0}, {"29.97 fps, 90k tbn", 29.97},
      {"1000 fps", 30.0},       {"0 fps", 30.0},          {"90k tbr", 30.0},
      {"+24 fps", 24.0},        {"999.5 tbr", 999.5},     {"tbr", 30.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_media_report(video_line(std::string("320x240, ") + c.pieces)).fps, c.fps) << c.pieces;
  }
  EXPECT_EQ(parse_media_report(described("  Stream #0:0: Audio: aac, 44100 Hz, 25 fps\n")).fps, 0.0);
}

TEST(ReportParser, CodecWords) {
  struct Case {
    const char* line;
    MediaInfo expected;
  };
  const Case cases[] = {
      {"  Stream #0:0: Video: h264,,, yuv420p", {0, 0, 0, 30, "h264", "", true, false}},
      {"  Stream #0:0: Video:", {0, 0, 0, 30, "", "", true, false}},
      {"  Stream #0:0: Audio:", {0, 0, 0, 0, "", "", false, true}},
      {"  Stream #0:0: Video: Audio: mp3", {0, 0, 0, 30, "Audio:", "mp3", true, true}},
      // The character after the marker is skipped whole, whatever it is.
      {"  Stream #0:0: Video:\xC2\xA0vp9, 16x16", {0, 16, 16, 30, "vp9", "", true, false}},
      {"  Stream #0:0: Video:xh264 y", {0, 0, 0, 30, "h264", "", true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_media_report(described(c.line)), c.expected) << c.line;

  const MediaInfo two_audio = parse_media_report(
      described("  Stream #0:1: Audio: aac, 48000 Hz\n  Stream #0:2: Audio: opus, 48000 Hz\r\n"));
  EXPECT_EQ(two_audio.audio_codec, "opus");
}

TEST(ReportParser, RecordedFfmpegReports) {
  struct Case {
    const char* file;
    MediaInfo expected;
    std::optional<double> first_duration;
    std::string_view input_name = {};  // as given to ffmpeg; empty: not known
  };
  const Case cases[] = {
      {"probe_h264_aac.mp4", {3.0, 1280, 720, 25.0, "h264", "aac", true, true}, 3.0},
      {"probe_vp9_opus.webm", {3.01, 640, 360, 30.0, "vp9", "opus", true, true}, 3.01},
      {"probe_audio.wav", {2.0, 0, 0, 0.0, "", "pcm_s16le", false, true}, 2.0},
      {"probe_audio_only.mp3", {4.05, 0, 0, 0.0, "", "mp3", false, true}, 4.05},
      {"probe_mp3_with_cover.mp3", {4.05, 301, 301, 30.0, "png", "mp3", true, true}, 4.05},
      {"probe_fps_1000.mkv", {0.5, 320, 240, 30.0, "h264", "", true, false}, 0.5},
      {"probe_fps_2997.mp4", {2.0, 640, 360, 29.97, "h264", "", true, false}, 2.0},
      {"probe_odd_size.mkv", {2.0, 641, 361, 25.0, "h264", "", true, false}, 2.0},
      {"probe_piped.mkv", {0.0, 320, 240, 25.0, "h264", "aac", true, true}, {}},
      {"probe_raw_annexb.h264", {0.0, 320, 240, 25.0, "h264", "", true, false}, {}},
      {"probe_with_space___.mp4", {2.0, 320, 240, 25.0, "h264", "aac", true, true}, 2.0},
      {"probe_missing_file", {}, {}},
      {"probe_not_media.txt", {}, {}},
      {"probe_empty_path", {}, {}},
      // Made here, with tag keys, a tag value and file names that hold the markers.
      {"tag_keys.nut", {2.0, 320, 240, 25.0, "mpeg4", "pcm_s16le", true, true}, 2.0},
      {"line_feed_name.mp4", {2.0, 320, 240, 25.0, "h264", "aac", true, true}, 2.0},
      {"line_feed_name.mp4", {2.0, 320, 240, 25.0, "h264", "aac", true, true}, 2.0, kLineFeedName},
      {"quote_in_name.ts", {2.02, 320, 240, 25.0, "h264", "aac", true, true}, 2.02, kQuoteInName},
  };
  const auto shared = std::filesystem::path(VANTOR_SHARED_DIR) / "fixtures" / "ffmpeg-5.1-reports";
  const auto own = std::filesystem::path(VANTOR_SOURCE_DIR) / "tests" / "media_tools" / "ffmpeg-5.1-reports";
  for (const auto& c : cases) {
    const std::string name = std::string(c.file) + ".stderr.txt";
    const auto file = std::filesystem::exists(shared / name) ? shared / name : own / name;
    const std::string report = repair_utf8(testing::read_file(file));
    ASSERT_FALSE(report.empty()) << c.file;
    EXPECT_EQ(parse_media_report(report, c.input_name), c.expected) << c.file;
    EXPECT_EQ(parse_report_duration(report, c.input_name), c.first_duration) << c.file;
  }
}

TEST(ReportParser, JsonFormKeepsKeyOrderAndNumberForms) {
  EXPECT_EQ(
      to_json_text(media_info_json({3.0, 1280, 720, 25.0, "h264", "aac", true, true})),
      R"({"duration":3.0,"width":1280,"height":720,"fps":25.0,"video_codec":"h264","audio_codec":"aac",)"
      R"("has_video":true,"has_audio":true})");
  EXPECT_EQ(to_json_text(media_info_json(parse_media_report(""))),
            R"({"duration":0.0,"width":0,"height":0,"fps":0.0,"video_codec":"","audio_codec":"",)"
            R"("has_video":false,"has_audio":false})");
  const MediaInfo infinite = parse_media_report(described("  Duration: inf:00:00, start: 0\n"));
  EXPECT_TRUE(std::isinf(infinite.duration));
  EXPECT_TRUE(to_json_text(media_info_json(infinite)).starts_with(R"({"duration":null,)"));
  EXPECT_EQ(to_json_text(media_info_json({83.45, 0, 0, 29.97, "a\"b", "", false, false})),
            R"({"duration":83.45,"width":0,"height":0,"fps":29.97,"video_codec":"a\"b","audio_codec":"",)"
            R"("has_video":false,"has_audio":false})");
}

}  // namespace
}  // namespace vantor::media_tools
