#include "media_tools/ffmpeg_probe.h"

#include "media_tools/child_process.h"
#include "media_tools/text_reading.h"

namespace vantor::media_tools {

Result<std::string> run_probe(const std::filesystem::path& ffmpeg, const std::string& media_path,
                              std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  auto child = ChildProcess::start(ffmpeg, {"-i", media_path}, {.stderr_stream = ChildStream::Pipe});
  if (!child) return fail(child.error());
  FileHandle report_pipe = child->take_stderr();
  std::string report;
  auto read = read_to_end(report_pipe.get(), report, deadline);
  if (!read) return fail(read.error());
  if (*read == ReadEnd::TimedOut) return fail("timed out");  // the child is killed and reaped on return
  auto status = child->wait_until(deadline);
  if (!status) return fail(status.error());
  if (!*status) return fail("timed out");
  return repair_utf8(report);
}

Result<MediaInfo> probe_media(const std::filesystem::path& ffmpeg, const std::string& media_path,
                              std::chrono::milliseconds limit) {
  auto report = run_probe(ffmpeg, media_path, limit);
  if (!report) return fail("FFmpeg probe failed: " + report.error());
  return parse_media_report(*report, media_path);
}

std::optional<double> ffmpeg_probe_duration(const std::filesystem::path& ffmpeg,
                                            const std::string& media_path, std::chrono::milliseconds limit) {
  auto report = run_probe(ffmpeg, media_path, limit);
  if (!report) return std::nullopt;
  return parse_report_duration(*report, media_path);
}

}  // namespace vantor::media_tools
