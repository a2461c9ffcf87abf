#pragma once
// The Range header of a media request, read into one window of the file.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantor::media_server {

// First and last byte of a window, both inclusive. `end` may lie before `start` (an inverted range
// such as bytes=500-100); the caller answers that with 416.
struct ByteWindow {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ByteWindow&, const ByteWindow&) = default;
};

// `range` is the first value of the request's Range header, if any; `size` is at least 1.
// Only a single range in the unit "bytes" is understood; a value that cannot be read gives the
// whole file. Both ends are clipped to the last byte, and an open range runs to the end of the
// file: the media loader stalls on a window shorter than the open range it asked for.
ByteWindow parse_range_header(std::optional<std::string_view> range, std::uint64_t size);

}  // namespace vantor::media_server
