#pragma once
// The conversion job: one ffmpeg run into the temporary file, supervised under a time limit, with a
// progress reader on a thread of its own; the file is moved into the cache only after a normal
// exit with status 0. Blocking: run on a thread that may block.
#include <boost/json/value.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/events.h"
#include "common/result.h"
#include "media_tools/child_process.h"

namespace vantor::media_tools {

struct TranscodeSupervision {
  std::chrono::milliseconds time_limit{std::chrono::minutes(30)};
  std::chrono::milliseconds poll_interval{250};
  // Starts the progress reader's thread; may throw std::system_error like std::thread.
  std::function<std::thread(std::function<void()>)> start_reader = [](std::function<void()> body) {
    return std::thread(std::move(body));
  };
};

// ffmpeg's arguments: the first video and audio streams when present, an even picture size in
// yuv420p, H.264 and AAC stereo 48 kHz, progress lines on standard output.
std::vector<std::string> transcode_args(const std::string& input_path,
                                        const std::filesystem::path& temp_path);

// The percent that a progress line gives: only "out_time_us=" lines with a whole value above 0,
// and only when `duration_s` is above 0; capped at 99.
std::optional<double> progress_percent(std::string_view line, double duration_s);

// The `transcode-progress` payload: item_id, then percent.
boost::json::value transcode_progress_json(const std::string& item_id, double percent);
// Sends `transcode-progress`; a failed send is dropped.
void send_transcode_progress(const EmitToAll& emit_all, const std::string& item_id, double percent);

// Reads progress lines from `pipe` until it ends, sending one event per line that gives a
// percent. Once `stop` becomes readable (its writer closed: ffmpeg has ended) it takes what the
// pipe still holds without waiting and returns, so a descendant of ffmpeg that keeps the pipe open
// cannot hold it.
void read_transcode_progress(const EmitToAll& emit_all, const std::string& item_id, FileHandle pipe,
                             double duration_s, FileHandle stop);

// Errors: "FFmpeg failed to start: {}", "FFmpeg error: {}", "FFmpeg transcoding failed.",
// "FFmpeg transcoding timed out after 30 minutes.", "Cannot finalize transcode: {}". After every
// error but the last the temporary file is gone. Every event of the reader is sent before this
// returns. A reader that cannot be started throws, after ffmpeg was killed and reaped and the
// temporary file removed.
Result<void> run_ffmpeg_transcode(const EmitToAll& emit_all, const std::filesystem::path& ffmpeg,
                                  const std::string& input_path, const std::filesystem::path& temp_path,
                                  const std::string& item_id, const std::filesystem::path& cache_path,
                                  double duration_s, const TranscodeSupervision& supervision = {});

}  // namespace vantor::media_tools
