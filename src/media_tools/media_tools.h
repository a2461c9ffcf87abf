#pragma once
// The media commands: probing a file, decoding one frame, converting a file into the transcode
// cache and looking a converted copy up. Errors are texts; no exception leaves these functions.
// All but get_cached_transcode block for an ffmpeg run: call them on a thread that may block.
#include <boost/json/value.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/events.h"
#include "common/result.h"

namespace vantor::media_tools {

struct Context {
  std::filesystem::path resource_dir;     // the program's resource folder: the executable's folder
  std::filesystem::path development_dir;  // build setting: the source folder
  std::function<vantor::Result<std::filesystem::path>()> data_dir;  // per-user data folder
  vantor::EmitToAll emit_all;  // events to every window (transcode-progress)
};

// MediaInfo of `path`, an absolute local path.
// Ends every ffmpeg run at once and refuses new ones: called when the program closes. The running
// commands then fail as their runs failed, removing their temporary files.
void stop_all_runs();

vantor::Result<boost::json::value> native_open(const Context&, const std::string& path);
// FramePayload of the frame at `time`, scaled to width × height (each 1..4096).
vantor::Result<boost::json::value> native_seek_frame(const Context&, const std::string& path, double time,
                                                     std::uint32_t width, std::uint32_t height);
// The same frame's RGBA bytes as an array of numbers.
vantor::Result<boost::json::value> native_seek_frame_raw(const Context&, const std::string& path, double time,
                                                         std::uint32_t width, std::uint32_t height);
// The converted copy's path text, sending transcode-progress events for `item_id` meanwhile. One
// conversion per input text at a time: a second call waits for the running one, then finds its copy.
vantor::Result<boost::json::value> transcode_media(const Context&, const std::string& input_path,
                                                   const std::string& item_id);
// The converted copy's path text, or null. Answers at once.
boost::json::value get_cached_transcode(const Context&, const std::string& input_path);

}  // namespace vantor::media_tools
