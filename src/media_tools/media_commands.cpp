// native_open, native_seek_frame, native_seek_frame_raw.
#include "media_tools/command_frame.h"
#include "media_tools/ffmpeg_locator.h"
#include "media_tools/ffmpeg_probe.h"
#include "media_tools/frame_decoder.h"
#include "media_tools/child_process.h"
#include "media_tools/media_tools.h"

namespace vantor::media_tools {

void stop_all_runs() { stop_all_children(); }

Result<boost::json::value> native_open(const Context& context, const std::string& path) {
  return run_guarded("Probe", [&]() -> Result<boost::json::value> {
    if (auto refusal = media_path_refusal(path)) return fail(*refusal);
    auto ffmpeg = resolve_ffmpeg_path(context.resource_dir, context.development_dir);
    if (!ffmpeg) return fail(ffmpeg.error());
    auto info = probe_media(*ffmpeg, path);
    if (!info) return fail(info.error());
    return media_info_json(*info);
  });
}

namespace {

template <class Answer>
Result<boost::json::value> seek_frame(const Context& context, const std::string& path, double time,
                                      std::uint32_t width, std::uint32_t height, Answer answer) {
  return run_guarded("Decode", [&]() -> Result<boost::json::value> {
    if (auto refusal = media_path_refusal(path)) return fail(*refusal);
    if (width == 0 || width > kMaxFrameDimension || height == 0 || height > kMaxFrameDimension) {
      return fail("Invalid frame dimensions " + std::to_string(width) + "x" + std::to_string(height) +
                  " (max " + std::to_string(kMaxFrameDimension) + ")");
    }
    auto ffmpeg = resolve_ffmpeg_path(context.resource_dir, context.development_dir);
    if (!ffmpeg) return fail(ffmpeg.error());
    auto frame = extract_frame(*ffmpeg, path, time, width, height);
    if (!frame) return fail(frame.error());
    return answer(*frame);
  });
}

}  // namespace

Result<boost::json::value> native_seek_frame(const Context& context, const std::string& path, double time,
                                             std::uint32_t width, std::uint32_t height) {
  return seek_frame(context, path, time, width, height, frame_payload_json);
}

Result<boost::json::value> native_seek_frame_raw(const Context& context, const std::string& path, double time,
                                                 std::uint32_t width, std::uint32_t height) {
  return seek_frame(context, path, time, width, height, frame_bytes_json);
}

}  // namespace vantor::media_tools
