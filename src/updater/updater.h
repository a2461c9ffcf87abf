#pragma once
// The updater module behind the shell's "plugin:updater|…" commands. `check` fetches the release
// manifest and answers the newer release (or null); `download_and_install` downloads that release's
// package into a private folder, verifies its signature against the build's public key and installs
// exactly the verified bytes over the running program's folder. The restart is the process module's.
#include <boost/json/value.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/app_config.h"
#include "updater/download_progress.h"

namespace vantor::updater {

inline constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{256} << 20;

struct UpdaterSettings {
  std::string endpoint;  // the manifest's https URL
  std::string pubkey;    // Base64 of the minisign public key text
  std::string running_version;
  config::Version parsed_running_version;
  std::optional<std::filesystem::path> extra_ca_file;
  std::filesystem::path install_dir;   // the folder of the installed executable
  std::filesystem::path download_dir;  // private (0700); created when missing
  std::uint64_t max_package_bytes = kMaxPackageBytes;
};

// The settings of this build. Under automation only, VANTOR_UPDATE_ENDPOINT replaces the endpoint
// and VANTOR_UPDATE_CA_FILE adds an authority; the compared version stays the build's.
UpdaterSettings updater_settings(const config::UpdaterConfig& config, const config::Identity& identity,
                                 bool automation);

using UpdaterReply = std::function<void(Result<boost::json::value>)>;
// Takes "check" and "download_and_install" (answers false for any other command) and answers
// `reply` once, from a thread of `spawn`.
using UpdaterHook = std::function<bool(std::string_view command, const boost::json::value& args,
                                       UpdaterReply reply, ProgressSink progress)>;

UpdaterHook make_updater(UpdaterSettings settings, std::function<void(std::function<void()>)> spawn);

}  // namespace vantor::updater
