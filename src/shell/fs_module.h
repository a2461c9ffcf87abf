#pragma once
// The pages' file access: existence checks, whole-file text reads and replacing writes. Pure.
#include "common/result.h"

#include <string>

namespace vantor::shell {

Result<bool> fs_exists(const std::string& path);
// The file's text; content that is not UTF-8 is refused.
Result<std::string> fs_read_text_file(const std::string& path);
// Replaces the file in one step: the text goes to a temporary file beside it, which is flushed to
// disk and renamed over the target; a crash leaves the old file or the new one, never a torn one.
Result<void> fs_write_text_file(const std::string& path, const std::string& contents);

}  // namespace vantor::shell
