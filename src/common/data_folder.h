#pragma once
// The per-user data folder: `com.zururezur.vantor` under $XDG_DATA_HOME when that is absolute,
// else under $HOME/.local/share. It holds the recovery file, the converted copies (`transcoded`)
// and the web views' website data.
#include "common/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace vantor {

inline constexpr const char* kAppIdentifier = "com.zururezur.vantor";

struct DataRoots {
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> home;
};

// The roots as this process's environment gives them.
DataRoots data_roots_from_environment();

// The folder's path, without touching the disk. Fails with "HOME not set" when neither root is
// usable (a relative root would scatter files into the working folder).
Result<std::filesystem::path> data_dir_path(const DataRoots& roots);

// The folder, created with its missing parents when nothing is there. A non-folder in its place
// fails with "Failed to create data dir: " and the system's text.
Result<std::filesystem::path> data_dir(const DataRoots& roots);
Result<std::filesystem::path> data_dir();

// A fresh folder under the system's temporary folder, named `{prefix}-` and six random characters,
// that only this user can enter (0700); for data kept when there is no data folder.
Result<std::filesystem::path> private_temp_folder(const std::string& prefix);

}  // namespace vantor
