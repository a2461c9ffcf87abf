#pragma once
// HTTPS transfers of the updater, on libcurl. Only https is spoken, also after a redirect; the
// server's certificate chain and host name are always verified (against the system's authorities,
// plus an extra authority file when one is given). Blocking: callers run these off the main thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"
#include "updater/download_progress.h"

namespace vantor::updater {

struct HttpsOptions {
  std::string user_agent;
  // An authority trusted in addition to the system's (a PEM file).
  std::optional<std::filesystem::path> extra_ca_file;
};

// The body of `url`, at most `max_bytes` long.
Result<std::string> fetch_text(const std::string& url, const HttpsOptions& options, std::uint64_t max_bytes);

// Streams the body of `url` into the file `fd` (written from its current offset), reporting
// through `progress`, whose cap bounds the body.
Result<void> download_to_file(const std::string& url, int fd, const HttpsOptions& options,
                              DownloadProgress& progress);

}  // namespace vantor::updater
