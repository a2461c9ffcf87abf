#pragma once
// The ordered progress of one package download: "Started" once (with the announced length when
// the server gave one), then "Progress" events whose chunk lengths add up to the bytes received,
// then "Finished" once the body is complete. Chunks are gathered to at least `min_chunk_bytes`
// so a large download does not flood the page with one event per network read. The size cap
// refuses an announced length above it before any byte is kept, and stops a body that grows past it.
#include <boost/json/value.hpp>
#include <cstdint>
#include <functional>
#include <optional>

#include "common/result.h"

namespace vantor::updater {

using ProgressSink = std::function<void(const boost::json::value& event)>;

class DownloadProgress {
 public:
  DownloadProgress(std::uint64_t max_bytes, std::uint64_t min_chunk_bytes, ProgressSink sink);

  // The response's headers are in: `content_length` as announced, none when unknown.
  Result<void> start(std::optional<std::uint64_t> content_length);
  // `bytes` more arrived; fails when they would take the body past the cap.
  Result<void> received(std::uint64_t bytes);
  // The body is complete: reports what is still gathered, then "Finished".
  void finish();

  std::uint64_t total_received() const { return received_; }

 private:
  std::uint64_t max_bytes_;
  std::uint64_t min_chunk_bytes_;
  ProgressSink sink_;
  bool started_ = false;
  std::uint64_t received_ = 0;
  std::uint64_t pending_ = 0;  // received but not reported yet
};

}  // namespace vantor::updater
