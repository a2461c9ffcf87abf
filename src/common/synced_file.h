#pragma once
// Writing files that must survive a crash or a power cut. Every error is the system's text for the
// failing call (strerror), for the caller to put in its own words.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace vantor {

// Writes all of `bytes` to the open descriptor, resuming after interruptions and short writes.
Result<void> write_all(int fd, std::string_view bytes);

// Creates or truncates `path` (mode 0644 before the umask), writes all of `text` and flushes it to
// disk. The descriptor is closed on every way out.
Result<void> write_file_synced(const std::filesystem::path& path, std::string_view text);

// Replaces `target` in one step by a file that holds `text`: the text goes to a fresh temporary
// file beside it, under an unpredictable name, created exclusively and never through a link (a
// link planted at a name it could use is left alone, and so is the file behind it), flushed to
// disk and renamed over the target; then the folder is flushed (best effort). `mode` gives the new
// file's permission bits, set on the open file; without it the file is created 0644 before the
// umask. The temporary file is removed on every failure. `suffix` makes the part of the temporary
// name that no one can guess (tests give names they have planted links at).
std::string random_name_suffix();
Result<void> replace_file_synced(const std::filesystem::path& target, std::string_view text,
                                 std::optional<unsigned> mode = std::nullopt,
                                 const std::function<std::string()>& suffix = random_name_suffix);

// Flushes the folder's entries (a rename into it) to disk.
Result<void> sync_folder(const std::filesystem::path& folder);

}  // namespace vantor
