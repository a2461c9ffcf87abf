#include "media_tools/ffmpeg_report.h"

#include <boost/json/object.hpp>
#include <optional>
#include <vector>

#include "media_tools/text_reading.h"

namespace vantor::media_tools {

namespace {

constexpr std::string_view kDurationMarker = "Duration:";
constexpr std::string_view kStreamMarker = "Stream #";
constexpr std::string_view kInputHeader = "Input #";
constexpr std::string_view kNameOpening = ", from '";
constexpr std::string_view kProgramHeading = "Program ";
constexpr std::size_t kNoMetadata = std::string_view::npos;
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

// A line of an input's description that carries facts, as ffmpeg lays it out.
enum class LineKind { Duration, Stream };

struct DescribedLine {
  LineKind kind;
  std::string_view text;
};

// The next line of `report` from `at` on, without its line feed and a carriage return before it;
// `at` moves past the line feed.
std::string_view next_line(std::string_view report, std::size_t& at) {
  std::size_t feed = report.find('\n', at);
  std::string_view line =
      report.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
  at = feed == std::string_view::npos ? report.size() : feed + 1;
  if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// ffmpeg's log replaces these control characters with "?" (line feeds and the like stay).
std::string logged_form(std::string_view name) {
  std::string logged(name);
  for (char& c : logged) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x08 || (byte > 0x0D && byte < 0x20)) c = '?';
  }
  return logged;
}

bool ends_line(std::string_view report, std::size_t at) {
  return at == report.size() || report.substr(at).starts_with("\n") || report.substr(at).starts_with("\r\n");
}

// Where the header "Input #N, <formats>, from '<name>':" that starts at `start` ends: past the line
// feed after its closing "':". The name is the one ffmpeg was given when it is known and matches;
// otherwise it ends at the first "':" that ends a line (a name can hold line feeds).
std::size_t header_end(std::string_view report, std::size_t start, std::string_view input_name) {
  std::size_t line_end = report.find('\n', start);
  std::size_t from = report.substr(0, line_end).find(kNameOpening, start);
  std::size_t close = std::string_view::npos;
  if (from != std::string_view::npos) {
    std::size_t name_at = from + kNameOpening.size();
    const std::string expected = logged_form(input_name) + "':";
    if (!input_name.empty() && report.substr(name_at).starts_with(expected) &&
        ends_line(report, name_at + expected.size())) {
      close = name_at + expected.size();
    }
    for (std::size_t at = name_at; close == std::string_view::npos;) {
      at = report.find("':", at);
      if (at == std::string_view::npos) break;
      if (ends_line(report, at + 2)) close = at + 2;
      ++at;
    }
  }
  if (close == std::string_view::npos) close = line_end == std::string_view::npos ? report.size() : line_end;
  std::size_t after = report.find('\n', close);
  return after == std::string_view::npos ? report.size() : after + 1;
}

std::size_t blanks_before(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && line[count] == ' ') ++count;
  return count;
}

// The duration and stream lines of the report's input descriptions, in order. ffmpeg writes them
// two blanks deep below an "Input #" header (a stream of a program four deep in later versions);
// a "Metadata:" heading's entries lie deeper than it, and no line of a tag or of the file name
// counts, whatever it holds.
std::vector<DescribedLine> described_lines(std::string_view report, std::string_view input_name) {
  std::vector<DescribedLine> found;
  bool in_input = false;
  bool in_program = false;
  std::size_t metadata_depth = kNoMetadata;  // the depth of the "Metadata:" heading whose entries follow
  for (std::size_t at = 0; at < report.size();) {
    if (report.substr(at).starts_with(kInputHeader)) {
      at = header_end(report, at, input_name);
      in_input = true;
      in_program = false;
      metadata_depth = kNoMetadata;
      continue;
    }
    std::string_view line = next_line(report, at);
    const std::size_t depth = blanks_before(line);
    if (depth == 0) in_input = false;
    if (!in_input) continue;
    if (metadata_depth != kNoMetadata && depth > metadata_depth) continue;
    metadata_depth = kNoMetadata;
    std::string_view text = line.substr(depth);
    if (text == "Metadata:") {
      metadata_depth = depth;
    } else if (depth == 2 && text.starts_with(kProgramHeading)) {
      in_program = true;
    } else if (depth == 2 && text.starts_with(kDurationMarker)) {
      found.push_back({LineKind::Duration, line});
    } else if ((depth == 2 || (depth == 4 && in_program)) && text.starts_with(kStreamMarker)) {
      found.push_back({LineKind::Stream, line});
    }
  }
  return found;
}

}  // namespace

MediaInfo parse_media_report(std::string_view report, std::string_view input_name) {
  MediaInfo info;
  for (const DescribedLine& line : described_lines(report, input_name)) {
    if (line.kind == LineKind::Duration) {
      auto duration = read_duration_line(line.text);
      if (duration.outcome == DurationLine::Read) info.duration = duration.seconds;
      continue;
    }
    if (auto codec = codec_after(line.text, kVideoMarker)) {
      info.has_video = true;
      info.video_codec = std::move(*codec);
      read_picture_size(line.text, info);
      read_frame_rate(line.text, info);
    }
    if (auto codec = codec_after(line.text, kAudioMarker)) {
      info.has_audio = true;
      info.audio_codec = std::move(*codec);
    }
  }
  if (info.has_video && info.fps == 0) info.fps = 30;
  return info;
}

std::optional<double> parse_report_duration(std::string_view report, std::string_view input_name) {
  for (const DescribedLine& line : described_lines(report, input_name)) {
    if (line.kind != LineKind::Duration) continue;
    auto duration = read_duration_line(line.text);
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
