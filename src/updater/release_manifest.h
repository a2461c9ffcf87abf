#pragma once
// The release manifest at the update endpoint, and the version rule: a release is offered only
// when its three-part version is above the running program's.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "config/app_config.h"

namespace vantor::updater {

// The manifest's entry for the one platform this build runs on.
inline constexpr std::string_view kPlatform = "linux-x86_64";

struct Release {
  std::string version;
  config::Version parsed_version;
  std::string notes;                    // empty when the manifest has none
  std::optional<std::string> pub_date;  // as the manifest writes it
  std::string url;                      // the package
  std::string signature;                // the minisign signature text (decoded from its Base64)
};

// -1, 0 or 1 as `a` is below, equal to or above `b`.
int compare_versions(const config::Version& a, const config::Version& b);

// The manifest's release when it is newer than `running`, none when it is not. Fails on a
// manifest that is not JSON or lacks what a newer release needs (version, this platform's url
// and signature).
Result<std::optional<Release>> newer_release(std::string_view manifest_json, const config::Version& running);

}  // namespace vantor::updater
