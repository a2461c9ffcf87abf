#pragma once
// Finding the ffmpeg program anew at every media command.
#include <filesystem>

#include "common/result.h"

namespace vantor::media_tools {

// Whether a query of the entry's metadata succeeds, following links: a folder counts, a dangling
// link or refused access does not.
bool metadata_readable(const std::filesystem::path& path);

// Tries, in order: `resources/ffmpeg` under the resource folder, `ffmpeg` in the resource folder
// itself, `resources/ffmpeg` under the development folder. The first whose metadata can be read
// (following links; a folder counts) wins. None: "ffmpeg not found at: {candidate 1}". An empty
// resource folder: "Cannot resolve resource dir: {}". At most three metadata queries.
Result<std::filesystem::path> resolve_ffmpeg_path(const std::filesystem::path& resource_dir,
                                                  const std::filesystem::path& development_dir);

}  // namespace vantor::media_tools
