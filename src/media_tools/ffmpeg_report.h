#pragma once
// Reading the report that `ffmpeg -i <path>` writes on its standard error. Pure: no I/O.
//
// Facts are read only from the lines that carry them: the duration from a line that starts, after
// trimming, with "Duration:", the video and audio facts from lines that start with "Stream #".
// Metadata values or a file name holding those markers change nothing.
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::media_tools {

struct MediaInfo {
  double duration = 0;  // seconds; 0 when the report gives none
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0;           // 30 for video without a usable rate, 0 without video
  std::string video_codec;  // codec word of the last video line; empty when there is none
  std::string audio_codec;
  bool has_video = false;
  bool has_audio = false;

  bool operator==(const MediaInfo&) const = default;
};

// The report's lines: cut at each line feed, a carriage return before it dropped; the text after
// the last line feed is a line when not empty. `report` must be valid UTF-8.
std::vector<std::string_view> report_lines(std::string_view report);

// What the whole report says; the last usable line of each kind wins. `report` must be valid UTF-8.
MediaInfo parse_media_report(std::string_view report);

// The duration of the first line that reaches the reading of its three pieces; nothing when that
// line's pieces do not read, or when no line gets that far. `report` must be valid UTF-8.
std::optional<double> parse_report_duration(std::string_view report);

// The answer of `native_open`: keys in the order duration, width, height, fps, video_codec,
// audio_codec, has_video, has_audio (doubles stay doubles; write with to_json_text).
boost::json::value media_info_json(const MediaInfo& info);

}  // namespace vantor::media_tools
