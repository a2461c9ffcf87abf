#pragma once
// The cache of converted copies: the folder `transcoded` in the per-user data folder, one file per
// input path text, named by the SHA-256 of the text's UTF-8 bytes (64 lower-case hex digits) with
// the extension `mp4`; a conversion writes a sibling of its own with `tmp.mp4` first.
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

// A conversion's own temporary file beside the cache file: `<digest>.<16 random hex digits>.tmp.mp4`,
// a name that no other run (of this program or another) shares.
std::filesystem::path transcode_temp_path(const std::filesystem::path& cache_path);

// Makes the cache folder ready for conversions, once per folder and process: removes the temporary
// files that conversions left behind (a crash, a power cut), unless another live process holds the
// folder, and then holds it itself, for its whole life. Call before the first conversion into it.
void claim_cache_folder(const std::filesystem::path& folder);

// A path as the text that commands answer: its bytes as UTF-8, invalid sequences as U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace vantor::media_tools
