#pragma once
// The cache of converted copies: the folder `transcoded` in the per-user data folder, one file per
// input path text, named by the SHA-256 of the text's UTF-8 bytes (64 lower-case hex digits) with
// the extension `mp4`; a conversion writes the sibling with `tmp.mp4` first.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantor::media_tools {

using DataDirLookup = std::function<Result<std::filesystem::path>()>;

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The cache file for `input_path` (the text exactly as the page sent it). Creates the cache folder
// with its parents on every call. Errors: "Cannot resolve app data dir: {}",
// "Cannot create cache dir: {}".
Result<std::filesystem::path> transcode_cache_path(const DataDirLookup& data_dir,
                                                   const std::string& input_path);

// The conversion's temporary file: `<digest>.tmp.mp4` beside the cache file.
std::filesystem::path transcode_temp_path(const std::filesystem::path& cache_path);

// A path as the text that commands answer: its bytes as UTF-8, invalid sequences as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace vantor::media_tools
