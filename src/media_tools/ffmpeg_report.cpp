#include "media_tools/ffmpeg_report.h"

#include <boost/json/object.hpp>

#include "media_tools/text_reading.h"

namespace vantor::media_tools {

namespace {

constexpr std::string_view kDurationMarker = "Duration:";
constexpr std::string_view kStreamMarker = "Stream #";
constexpr std::string_view kVideoMarker = "Video:";
constexpr std::string_view kAudioMarker = "Audio:";
constexpr std::uint32_t kMinSide = 16;
constexpr std::uint32_t kMaxSide = 16384;

enum class DurationLine { NoMarker, NoComma, NotThreePieces, Unreadable, Read };

struct DurationReading {
  DurationLine outcome;
  double seconds = 0;
};

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find_first_of(separators, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

DurationReading read_duration_line(std::string_view line) {
  std::string_view trimmed = trim(line);
  if (!trimmed.starts_with(kDurationMarker)) return {DurationLine::NoMarker};
  std::string_view rest = trim(trimmed.substr(kDurationMarker.size()));
  std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return {DurationLine::NoComma};
  auto pieces = split(trim(rest.substr(0, comma)), ":");
  if (pieces.size() != 3) return {DurationLine::NotThreePieces};
  auto hours = read_decimal(pieces[0]);
  auto minutes = read_decimal(pieces[1]);
  auto seconds = read_decimal(pieces[2]);
  if (!hours || !minutes || !seconds) return {DurationLine::Unreadable};
  return {DurationLine::Read, *hours * 3600 + *minutes * 60 + *seconds};
}

bool is_stream_line(std::string_view line) { return trim(line).starts_with(kStreamMarker); }

// The first word after the marker and the one character that follows it, without its trailing
// commas. Nothing when the line has no marker.
std::optional<std::string> codec_after(std::string_view line, std::string_view marker) {
  std::size_t at = line.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + marker.size());
  if (!rest.empty()) rest.remove_prefix(std::min(rest.size(), first_char_length(rest)));
  std::string_view word = first_word(rest);
  while (!word.empty() && word.back() == ',') word.remove_suffix(1);
  return std::string(word);
}

void read_picture_size(std::string_view line, MediaInfo& info) {
  for (std::string_view piece : split(line, ", ")) {
    piece = trim(piece);
    std::size_t x = piece.find('x');
    if (x == std::string_view::npos) continue;
    auto width = read_whole_u32(piece.substr(0, x));
    auto height = read_whole_u32(piece.substr(x + 1));
    if (!width || !height) continue;
    if (*width < kMinSide || *width > kMaxSide || *height < kMinSide || *height > kMaxSide) continue;
    info.width = *width;
    info.height = *height;
  }
}

void read_frame_rate(std::string_view line, MediaInfo& info) {
  for (std::string_view piece : split(line, ",")) {
    piece = trim(piece);
    if (!piece.ends_with("fps") && !piece.ends_with("tbr")) continue;
    std::string_view word = first_word(piece);
    if (word.empty()) continue;
    auto rate = read_decimal(word);
    if (rate && *rate > 0 && *rate < 1000) info.fps = *rate;
  }
}

}  // namespace

std::vector<std::string_view> report_lines(std::string_view report) {
  std::vector<std::string_view> lines;
  while (!report.empty()) {
    std::size_t feed = report.find('\n');
    std::string_view line = report.substr(0, feed);
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (feed == std::string_view::npos) break;
    report.remove_prefix(feed + 1);
  }
  return lines;
}

MediaInfo parse_media_report(std::string_view report) {
  MediaInfo info;
  for (std::string_view line : report_lines(report)) {
    auto duration = read_duration_line(line);
    if (duration.outcome == DurationLine::Read) info.duration = duration.seconds;
    if (!is_stream_line(line)) continue;
    if (auto codec = codec_after(line, kVideoMarker)) {
      info.has_video = true;
      info.video_codec = std::move(*codec);
      read_picture_size(line, info);
      read_frame_rate(line, info);
    }
    if (auto codec = codec_after(line, kAudioMarker)) {
      info.has_audio = true;
      info.audio_codec = std::move(*codec);
    }
  }
  if (info.has_video && info.fps == 0) info.fps = 30;
  return info;
}

std::optional<double> parse_report_duration(std::string_view report) {
  for (std::string_view line : report_lines(report)) {
    auto duration = read_duration_line(line);
    if (duration.outcome == DurationLine::Read) return duration.seconds;
    if (duration.outcome == DurationLine::Unreadable) return std::nullopt;
  }
  return std::nullopt;
}

boost::json::value media_info_json(const MediaInfo& info) {
  return boost::json::object{
      {"duration", info.duration},       {"width", info.width},
      {"height", info.height},           {"fps", info.fps},
      {"video_codec", info.video_codec}, {"audio_codec", info.audio_codec},
      {"has_video", info.has_video},     {"has_audio", info.has_audio},
  };
}

}  // namespace vantor::media_tools
