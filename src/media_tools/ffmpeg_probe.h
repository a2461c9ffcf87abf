#pragma once
// The probe run: `ffmpeg -i <path>`, its standard error read whole, its exit status ignored
// (ffmpeg -i alone always exits 1). Blocking: run on a thread that may block.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "media_tools/ffmpeg_report.h"

namespace vantor::media_tools {

// A FIFO or a dead network share would otherwise hold a pool thread for good.
inline constexpr std::chrono::milliseconds kProbeTimeLimit{30'000};

// The report as valid UTF-8, or the system's text ("timed out" when the limit passed; the child
// is then killed and reaped).
Result<std::string> run_probe(const std::filesystem::path& ffmpeg, const std::string& media_path,
                              std::chrono::milliseconds limit);

// "FFmpeg probe failed: {}" when ffmpeg cannot be started, waited for, or outlives the limit.
Result<MediaInfo> probe_media(const std::filesystem::path& ffmpeg, const std::string& media_path,
                              std::chrono::milliseconds limit = kProbeTimeLimit);

// Nothing when the run fails or the report gives no duration.
std::optional<double> ffmpeg_probe_duration(const std::filesystem::path& ffmpeg,
                                            const std::string& media_path,
                                            std::chrono::milliseconds limit = kProbeTimeLimit);

}  // namespace vantor::media_tools
