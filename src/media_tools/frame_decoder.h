#pragma once
// Decoding one RGBA frame of a media file with ffmpeg. Blocking: run on a thread that may block.
#include <boost/json/value.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace vantor::media_tools {

inline constexpr std::uint32_t kMaxFrameDimension = 4096;
inline constexpr std::chrono::milliseconds kDecodeTimeLimit{30'000};

struct DecodedFrame {
  std::vector<std::uint8_t> data;  // exactly width × height × 4 bytes, rows top to bottom, RGBA
  double pts = 0;                  // the requested time, unchanged
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Fixed-point with six decimals, never an exponent: 7.5 -> "7.500000".
std::string format_seconds6(double seconds);

// ffmpeg's arguments for one frame at `time` (pre-seek of the input to time − 5, at least 0, then
// the rest decoded and dropped). The input seek is left out when it is 0: raw streams give no
// frame with it.
std::vector<std::string> frame_args(const std::string& path, double time, std::uint32_t width,
                                    std::uint32_t height);

// Expects width and height within 1..4096. Only the byte count decides: a complete frame is a
// success whatever ffmpeg's exit status. Errors: "FFmpeg decode failed to start: {}" (also
// "timed out" when no complete frame came within the limit), "Read error: {}",
// "Incomplete frame: got {} bytes, expected {}".
Result<DecodedFrame> extract_frame(const std::filesystem::path& ffmpeg, const std::string& path, double time,
                                   std::uint32_t width, std::uint32_t height,
                                   std::chrono::milliseconds limit = kDecodeTimeLimit);

// The FramePayload: width, height, pts, data_base64 (standard, padded), data_len.
boost::json::value frame_payload_json(const DecodedFrame& frame);
// The frame's bytes alone, as an array of numbers 0..255.
boost::json::value frame_bytes_json(const DecodedFrame& frame);

}  // namespace vantor::media_tools
