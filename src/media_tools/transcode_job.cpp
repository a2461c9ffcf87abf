#include "media_tools/transcode_job.h"

#include <algorithm>
#include <boost/json/object.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "media_tools/text_reading.h"

namespace vantor::media_tools {

namespace {

constexpr std::string_view kProgressKey = "out_time_us=";
constexpr std::size_t kReadBufferBytes = 8192;
// ffmpeg's progress lines are short; a longer run of bytes without a line feed is not one of them.
constexpr std::size_t kMaxLineBytes = 64 * 1024;

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// The reader's thread, stopped and joined on every way out of the job, so that each of its events
// is sent before the job answers (and before the command's event with 100).
class ReaderThread {
 public:
  ReaderThread(std::thread thread, FileHandle stop) : thread_(std::move(thread)), stop_(std::move(stop)) {}
  ~ReaderThread() { finish(); }
  // Call only once ffmpeg has ended: what it wrote is then all in the pipe.
  void finish() {
    stop_.reset();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  FileHandle stop_;
};

// Set by the reader when ffmpeg's output ends, which is when ffmpeg is about to exit: the
// supervision then looks again without sleeping out its interval.
class OutputEnd {
 public:
  void signal() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }
  // Waits up to `interval`; answers whether the output has ended.
  bool wait_for(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, interval, [&] { return ended_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false;  // guarded by mutex_
};

}  // namespace

std::vector<std::string> transcode_args(const std::string& input_path,
                                        const std::filesystem::path& temp_path) {
  return {"-i",
          input_path,
          "-map",
          "0:V:0?",
          "-map",
          "0:a:0?",
          "-vf",
          "scale=trunc(iw/2)*2:trunc(ih/2)*2,format=yuv420p",
          "-c:v",
          "libx264",
          "-preset",
          "fast",
          "-crf",
          "18",
          "-c:a",
          "aac",
          "-b:a",
          "320k",
          "-ar",
          "48000",
          "-ac",
          "2",
          "-movflags",
          "+faststart",
          "-progress",
          "pipe:1",
          "-nostats",
          "-y",
          temp_path.string()};
}

std::optional<double> progress_percent(std::string_view line, double duration_s) {
  if (!line.starts_with(kProgressKey)) return std::nullopt;
  auto out_time_us = read_whole_i64(trim(line.substr(kProgressKey.size())));
  if (!out_time_us || *out_time_us <= 0 || !(duration_s > 0)) return std::nullopt;
  double percent = static_cast<double>(*out_time_us) / 1'000'000.0 / duration_s * 100.0;
  return std::min(percent, 99.0);
}

boost::json::value transcode_progress_json(const std::string& item_id, double percent) {
  return boost::json::object{{"item_id", item_id}, {"percent", percent}};
}

void send_transcode_progress(const EmitToAll& emit_all, const std::string& item_id, double percent) {
  if (!emit_all) return;
  try {
    emit_all("transcode-progress", transcode_progress_json(item_id, percent));
  } catch (...) {
    // A failed send changes nothing.
  }
}

void read_transcode_progress(const EmitToAll& emit_all, const std::string& item_id, FileHandle pipe,
                             double duration_s, FileHandle stop) {
  auto handle_line = [&](std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A line that is not UTF-8 is passed over; the pipe is still drained so ffmpeg never stalls.
    if (!is_valid_utf8(line)) return;
    if (auto percent = progress_percent(line, duration_s))
      send_transcode_progress(emit_all, item_id, *percent);
  };
  std::string pending;
  bool overlong = false;
  char buffer[kReadBufferBytes];
  for (;;) {
    auto got = read_until_stopped(pipe.get(), buffer, stop.get());
    if (!got || *got == 0) break;
    std::string_view chunk(buffer, *got);
    while (!chunk.empty()) {
      std::size_t feed = chunk.find('\n');
      if (feed == std::string_view::npos) {
        if (!overlong) pending.append(chunk);
        if (pending.size() > kMaxLineBytes) {
          pending.clear();
          overlong = true;
        }
        break;
      }
      if (!overlong) {
        pending.append(chunk.substr(0, feed));
        handle_line(pending);
      }
      pending.clear();
      overlong = false;
      chunk.remove_prefix(feed + 1);
    }
  }
  if (!pending.empty() && !overlong) handle_line(pending);
}

Result<void> run_ffmpeg_transcode(const EmitToAll& emit_all, const std::filesystem::path& ffmpeg,
                                  const std::string& input_path, const std::filesystem::path& temp_path,
                                  const std::string& item_id, const std::filesystem::path& cache_path,
                                  double duration_s, const TranscodeSupervision& supervision) {
  auto child = ChildProcess::start(ffmpeg, transcode_args(input_path, temp_path),
                                   {.stdout_stream = ChildStream::Pipe});
  if (!child) return fail("FFmpeg failed to start: " + child.error());

  auto output_end = std::make_shared<OutputEnd>();
  std::optional<ReaderThread> reader;
  try {
    auto stop = make_pipe();
    if (!stop) throw std::runtime_error("progress reader: " + stop.error());
    auto body = [emit_all, item_id, pipe = std::make_shared<FileHandle>(child->take_stdout()),
                 stop_read = std::make_shared<FileHandle>(std::move(stop->read)), duration_s, output_end] {
      read_transcode_progress(emit_all, item_id, std::move(*pipe), duration_s, std::move(*stop_read));
      output_end->signal();
    };
    reader.emplace(supervision.start_reader(std::move(body)), std::move(stop->write));
  } catch (...) {
    // Unsupervised, ffmpeg would run on with nobody draining its progress.
    child->kill_and_reap();
    remove_quietly(temp_path);
    throw;
  }

  const auto started = Clock::now();
  for (;;) {
    auto status = child->try_wait();
    if (!status) {
      child->kill_and_reap();
      reader->finish();
      remove_quietly(temp_path);
      return fail("FFmpeg error: " + status.error());
    }
    if (*status) {
      reader->finish();
      if (!(*status)->succeeded()) {
        remove_quietly(temp_path);
        return fail("FFmpeg transcoding failed.");
      }
      std::error_code ec;
      std::filesystem::rename(temp_path, cache_path, ec);
      if (ec) return fail("Cannot finalize transcode: " + ec.message());
      return {};
    }
    if (Clock::now() - started >= supervision.time_limit) {
      child->kill_and_reap();
      reader->finish();
      remove_quietly(temp_path);
      return fail("FFmpeg transcoding timed out after 30 minutes.");
    }
    // Passes stay at most one interval apart; once the output has ended the exit is imminent,
    // and is waited for in short steps rather than a whole interval late.
    if (output_end->wait_for(supervision.poll_interval)) {
      auto deadline = std::min(Clock::now() + supervision.poll_interval, started + supervision.time_limit);
      (void)child->wait_until(deadline);
    }
  }
}

}  // namespace vantor::media_tools
