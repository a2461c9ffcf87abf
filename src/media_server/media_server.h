#pragma once
// The loopback media server: hands the user's media files to the pages' media elements by HTTP
// byte ranges at http://127.0.0.1:{port}/media?path={percent-encoded absolute path}.
#include "common/runtime.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantor::media_server {

struct Options {
  // Asset-scope check: true when the path was admitted by allow_asset_path in this run and lies
  // outside the scope's deny patterns. The server asks it for every request path, on the runtime's
  // worker threads, possibly from several at once. Unset: nothing is served.
  std::function<bool(const std::filesystem::path&)> is_admitted;
  // CORS origins: "vantor://localhost", plus "http://localhost:1420" in development builds.
  std::vector<std::string> allowed_origins;
};

// Returns at once; binds 127.0.0.1 on a system-chosen port inside a task of runtime.io(), opens and
// sends the files (by sendfile) on the connection's worker thread, prints
// "[media_server] Listening on http://127.0.0.1:{port}".
// Call once per process: the server lives as long as the runtime. A failed bind prints one line on
// the standard error and leaves the port at 0. Sets SIGPIPE to be ignored process-wide (sendfile to
// a socket that the client has closed would raise it; children inherit the setting).
void start_media_server(vantor::Runtime& runtime, Options options);

// MEDIA_SERVER_PORT: 0 until the server listens.
std::uint16_t media_server_port();

}  // namespace vantor::media_server
