#pragma once
// The loopback media server: hands the user's media files to the pages' media elements by HTTP
// byte ranges at http://127.0.0.1:{port}/media?path={percent-encoded absolute path}&key={secret}.
#include "common/runtime.h"
#include "media_server/media_file.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vantor::media_server {

// When the server lets a connection go, as a web server does, so that clients which send or read
// nothing cannot hold the process's descriptors.
struct Limits {
  std::chrono::milliseconds idle_timeout{60'000};  // no byte of a next request has come
  std::chrono::milliseconds head_timeout{60'000};  // a request has begun but not wholly come
  std::chrono::milliseconds send_timeout{60'000};  // an answer makes no progress (the client reads
                                                   // nothing; a paused media element asks again)
  // Beyond this many open connections, each new one closes the one idle the longest; a new
  // connection is served whatever the count.
  std::size_t max_connections = 512;
  // File tasks of one disk (one mount) that may run at once on the file lane; give the lane more
  // threads than this, so that a stalled disk leaves some to the others.
  std::size_t file_tasks_per_disk = 2;
};

struct Options {
  // The admitted-path set: true when the path was admitted by allow_asset_path in this run and is
  // not denied as written. Answered without touching the disk, before anything is opened; asked
  // on the media server's io threads, possibly from several at once. Unset: nothing is served.
  std::function<bool(const std::filesystem::path&)> is_admitted;
  // The deny rules on what the open really gave (its real path, and its inode for hard links);
  // true refuses it. Asked after the open: for a file of one link also on the io threads, where it
  // must read no disk; for a file of several links on the file lane. Unset: nothing is served.
  std::function<bool(const FileIdentity&)> is_denied;
  // The run's secret (media_secret.h), which every media URL must carry. Empty: nothing is served.
  std::string secret;
  // CORS origins: "vantor://localhost", plus "http://localhost:1420" in development builds.
  std::vector<std::string> allowed_origins;
  Limits limits;
  // The open of the file lane; empty: open(2). Tests put in one that stalls.
  FileOpener open_file;
};

// Returns at once; binds 127.0.0.1 on a system-chosen port inside a task of runtime.media_io(),
// prints "[media_server] Listening on http://127.0.0.1:{port}", and serves each connection in a task
// of its own on media_io(). File work that could wait for a disk (an open whose path is not all in
// the lookup cache or that is not on a local file system, the deny walk for hard links, sendfile of
// bytes that are not in the page cache) runs on runtime.media_files(), awaited by the connection's
// task and at most Limits::file_tasks_per_disk at once per disk, so a stalled disk holds only the
// requests that read from it; the rest, which reads only memory, runs on media_io().
// Call once per process: the server lives as long as the runtime. A failed bind prints one line on
// the standard error and leaves the port at 0. Sets SIGPIPE to be ignored process-wide (sendfile to
// a socket that the client has closed would raise it; children inherit the setting).
void start_media_server(vantor::Runtime& runtime, Options options);

// MEDIA_SERVER_PORT: 0 until the server listens.
std::uint16_t media_server_port();

}  // namespace vantor::media_server
