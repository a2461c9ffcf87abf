#include "updater/download_progress.h"

#include <boost/json/object.hpp>
#include <string>

namespace vantor::updater {

namespace {

std::string too_large(std::uint64_t max_bytes) {
  return "the package is larger than " + std::to_string(max_bytes) + " bytes";
}

}  // namespace

DownloadProgress::DownloadProgress(std::uint64_t max_bytes, std::uint64_t min_chunk_bytes, ProgressSink sink)
    : max_bytes_(max_bytes), min_chunk_bytes_(min_chunk_bytes), sink_(std::move(sink)) {}

Result<void> DownloadProgress::start(std::optional<std::uint64_t> content_length) {
  if (started_) return {};
  if (content_length && *content_length > max_bytes_) return fail(too_large(max_bytes_));
  started_ = true;
  boost::json::object data;
  if (content_length) data["contentLength"] = *content_length;
  sink_(boost::json::object{{"event", "Started"}, {"data", std::move(data)}});
  return {};
}

Result<void> DownloadProgress::received(std::uint64_t bytes) {
  if (auto started = start(std::nullopt); !started) return started;
  if (bytes > max_bytes_ - received_) return fail(too_large(max_bytes_));
  received_ += bytes;
  pending_ += bytes;
  if (pending_ >= min_chunk_bytes_) {
    sink_(boost::json::object{{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
    pending_ = 0;
  }
  return {};
}

void DownloadProgress::finish() {
  (void)start(std::nullopt);
  if (pending_ > 0) sink_(boost::json::object{{"event", "Progress"}, {"data", {{"chunkLength", pending_}}}});
  pending_ = 0;
  sink_(boost::json::object{{"event", "Finished"}});
}

}  // namespace vantor::updater
