#pragma once
// The pages' file access: existence checks, whole-file text reads and replacing writes, on regular
// files only. Pure, and blocking: the shell runs these off its main thread.
#include "common/result.h"
#include "shell/shell.h"

#include <cstddef>
#include <string>

namespace vantor::shell {

// A read refuses a file larger than this: the pages read project files, never media.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{64} << 20;

// Refuses a path outside the call's scope ("forbidden path: {path}"), as given and as it resolves
// through its links: a link into a denied folder stays outside. An empty scope admits every path.
Result<void> fs_admit(const std::string& path, const ScopeCheck& scope);

Result<bool> fs_exists(const std::string& path);
// The file's text; a folder, a device, a FIFO or a socket is refused, and so is content that is not
// UTF-8 or larger than the cap. Opening never waits for a writer or a device.
Result<std::string> fs_read_text_file(const std::string& path, std::size_t max_bytes = kMaxTextFileBytes);
// Replaces the file in one step: the text goes to a fresh temporary file beside it, which is
// flushed to disk and renamed over the target; a crash leaves the old file or the new one, never a
// torn one. A target reached by a link is written through the link and keeps its permissions; a
// target that is not a regular file is refused.
Result<void> fs_write_text_file(const std::string& path, const std::string& contents);

}  // namespace vantor::shell
