#pragma once
// The update package: a ustar archive of the program's folder. It holds the executable `vantor`
// at its top and may hold other regular files and folders beside it. Anything that could reach
// outside that folder or bring in something other than plain files (absolute or ".." names,
// links, devices, extension headers) makes the whole package invalid.
//
// Installing writes every file beside its target under a temporary name and syncs it; only when
// all are staged are they renamed over their targets, the executable last, so a failure while
// staging leaves the installed program exactly as it was.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vantor::updater {

inline constexpr std::string_view kProgramName = "vantor";

struct ArchiveEntry {
  std::string path;  // relative, '/'-separated, without "." or ".." parts
  bool directory = false;
  bool executable = false;             // any execute bit in the archive's mode
  std::span<const std::uint8_t> data;  // inside the archive's bytes
};

// The entries of `archive`, which must outlive them. Fails unless the archive is valid and holds
// the regular file `vantor` at its top.
Result<std::vector<ArchiveEntry>> read_package(std::span<const std::uint8_t> archive);

// Puts the entries into `install_dir` (the folder of the installed program). No folder on the way
// to a target is followed through a symbolic link.
Result<void> install_package(const std::vector<ArchiveEntry>& entries,
                             const std::filesystem::path& install_dir);

}  // namespace vantor::updater
