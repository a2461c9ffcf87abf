#pragma once
// Reading the report that `ffmpeg -i <path>` writes on its standard error. Pure: no I/O.
//
// Facts are read only from the lines of an input's description that ffmpeg itself writes: the
// duration from its "Duration:" line, the video and audio facts from its "Stream #" lines, each at
// the depth ffmpeg gives it below the "Input #" header. Tags (keys or values) and a file name that
// hold those markers change nothing, also when the name holds line feeds.
#include <boost/json/value.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Lines are cut at each line feed, a carriage return before it dropped. `report` must be valid
// UTF-8. `input_name` is the path ffmpeg was given: with it, the header's name is skipped exactly
// even when it holds "':" and a line feed; without it (empty), the header ends at the first "':"
// that ends a line.

// What the whole report says; the last usable line of each kind wins.
MediaInfo parse_media_report(std::string_view report, std::string_view input_name = {});

// The duration of the first duration line that reaches the reading of its three pieces; nothing
// when that line's pieces do not read, or when no line gets that far.
std::optional<double> parse_report_duration(std::string_view report, std::string_view input_name = {});

// The answer of `native_open`: keys in the order duration, width, height, fps, video_codec,
// audio_codec, has_video, has_audio (doubles stay doubles; write with to_json_text).
boost::json::value media_info_json(const MediaInfo& info);

}  // namespace vantor::media_tools
