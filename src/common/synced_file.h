#pragma once
// Writing files that must survive a crash or a power cut. Every error is the system's text for the
// failing call (strerror), for the caller to put in its own words.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace vantor {

// Writes all of `bytes` to the open descriptor, resuming after interruptions and short writes.
Result<void> write_all(int fd, std::string_view bytes);

// Creates or truncates `path` (mode 0644 before the umask), writes all of `text` and flushes it to
// disk. The descriptor is closed on every way out.
Result<void> write_file_synced(const std::filesystem::path& path, std::string_view text);

// Flushes the folder's entries (a rename into it) to disk.
Result<void> sync_folder(const std::filesystem::path& folder);

}  // namespace vantor
