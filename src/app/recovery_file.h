#pragma once
// The recovery file: the operator page's working state, one opaque text stored byte for byte as
// `recovery.vantor.json` in the per-user data folder. A save writes the sibling
// `recovery.vantor.tmp`, flushes it to disk and renames it over the old file in one step, then
// flushes the folder: whenever the process or the machine stops, the old or the new state is there.
#include <boost/json/value.hpp>
#include <filesystem>
#include <functional>
#include <string_view>

#include "common/result.h"

namespace vantor::app {

inline constexpr const char* kRecoveryFileName = "recovery.vantor.json";
inline constexpr const char* kRecoveryTempName = "recovery.vantor.tmp";

// The per-user data folder, created when missing ("HOME not set", "Failed to create data dir: ...").
using DataDirLookup = std::function<Result<std::filesystem::path>()>;

// The file steps of a save, each failing with the system's text. Tests put faults between them.
class FileOps {
 public:
  virtual ~FileOps() = default;
  // Creates or truncates `path`, writes all of `text` and flushes it to disk.
  virtual Result<void> write_synced(const std::filesystem::path& path, std::string_view text) = 0;
  // Replaces `to` by `from` in one step. Fails with an errno-carrying error code.
  virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Flushes the folder's entries (the rename) to disk.
  virtual Result<void> sync_folder(const std::filesystem::path& folder) = 0;
};

// POSIX calls: open/write/fsync, rename(2), fsync of the folder.
FileOps& posix_file_ops();

// Answers null, or (the temporary file removed) "write: ", "replace: " (the target cannot be replaced, e.g. a folder of that
// name), "rename: " (also when the folder cannot be flushed) with the system's text.
Result<boost::json::value> save_app_state(const DataDirLookup& data_dir, std::string_view state_json,
                                          FileOps& ops = posix_file_ops());
// The stored text as a JSON string, null when there is none, or "read: " (also for text that is
// not UTF-8).
Result<boost::json::value> restore_app_state(const DataDirLookup& data_dir);
// Removes the stored text and a temporary file left behind. Null, or "remove: ".
Result<boost::json::value> clear_app_state(const DataDirLookup& data_dir);
// For a stored state the page cannot read: moves the recovery file to the first free name of
// `recovery.vantor.unreadable.json`, `recovery.vantor.unreadable-2.json`, ... in the same folder
// and answers that path as a JSON string; null when there is no recovery file; "keep aside: ".
Result<boost::json::value> keep_aside_app_state(const DataDirLookup& data_dir);

}  // namespace vantor::app
