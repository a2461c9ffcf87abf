#include "media_tools/frame_decoder.h"

#include <sodium.h>

#include <algorithm>
#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <charconv>

#include "media_tools/child_process.h"

namespace vantor::media_tools {

namespace {

constexpr double kPreRollSeconds = 5;

std::string base64(const std::vector<std::uint8_t>& bytes) {
  const int variant = sodium_base64_VARIANT_ORIGINAL;
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), variant);
  text.pop_back();  // the encoder's terminating zero
  return text;
}

}  // namespace

std::string format_seconds6(double seconds) {
  char buffer[400];  // room for every finite double in fixed notation
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 6);
  return std::string(buffer, end);
}

std::vector<std::string> frame_args(const std::string& path, double time, std::uint32_t width,
                                    std::uint32_t height) {
  const double pre_seek = std::max(time - kPreRollSeconds, 0.0);
  const double offset = time - pre_seek;
  std::vector<std::string> args;
  if (pre_seek != 0) args.insert(args.end(), {"-ss", format_seconds6(pre_seek)});
  args.insert(args.end(),
              {"-i", path, "-ss", format_seconds6(offset), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
               "rgba", "-s", std::to_string(width) + "x" + std::to_string(height), "-y", "pipe:1"});
  return args;
}

Result<DecodedFrame> extract_frame(const std::filesystem::path& ffmpeg, const std::string& path, double time,
                                   std::uint32_t width, std::uint32_t height,
                                   std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  auto child = ChildProcess::start(ffmpeg, frame_args(path, time, width, height),
                                   {.stdout_stream = ChildStream::Pipe});
  if (!child) return fail("FFmpeg decode failed to start: " + child.error());
  FileHandle output = child->take_stdout();

  const std::uint32_t expected = width * height * 4;
  DecodedFrame frame{std::vector<std::uint8_t>(expected), time, width, height};
  std::size_t received = 0;
  auto read = read_into(output.get(), std::as_writable_bytes(std::span(frame.data)), received, deadline);
  // On every early return the child is killed and reaped rather than left to run unowned.
  if (!read) return fail("Read error: " + read.error());
  if (*read == ReadEnd::TimedOut) return fail("FFmpeg decode failed to start: timed out");
  output.reset();
  // The status is not looked at; a child that lingers past the limit is killed on return.
  (void)child->wait_until(deadline);
  if (received < expected) {
    return fail("Incomplete frame: got " + std::to_string(received) + " bytes, expected " +
                std::to_string(expected));
  }
  return frame;
}

boost::json::value frame_payload_json(const DecodedFrame& frame) {
  return boost::json::object{
      {"width", frame.width},
      {"height", frame.height},
      {"pts", frame.pts},
      {"data_base64", base64(frame.data)},
      {"data_len", static_cast<std::uint64_t>(frame.data.size())},
  };
}

boost::json::value frame_bytes_json(const DecodedFrame& frame) {
  boost::json::array bytes;
  bytes.reserve(frame.data.size());
  for (std::uint8_t byte : frame.data) bytes.emplace_back(static_cast<std::uint64_t>(byte));
  return bytes;
}

}  // namespace vantor::media_tools
