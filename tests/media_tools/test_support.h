#pragma once
// Helpers for the media tools' tests: temporary folders, fake ffmpeg scripts, media generated with
// ffmpeg's lavfi sources, and a recording event sink.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/json.hpp>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "common/events.h"
#include "common/json_text.h"
#include "media_tools/child_process.h"
#include "media_tools/media_tools.h"

namespace vantor::media_tools::testing {

namespace fs = std::filesystem;

inline const fs::path kRealFfmpeg = "/usr/bin/ffmpeg";

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() /
            ("vantor-media-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names of the temporary files of conversions in `folder`, sorted.
inline std::vector<std::string> temporary_files(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    if (entry.path().filename().string().ends_with(".tmp.mp4"))
      names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An executable shell script at `path`.
inline void write_script(const fs::path& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
}

// Events as the pages would read them: name and JSON text.
class EventLog {
 public:
  EmitToAll sink() {
    return [this](std::string_view name, const boost::json::value& payload) {
      std::lock_guard lock(mutex_);
      events_.push_back({std::string(name), to_json_text(payload)});
    };
  }
  std::vector<std::pair<std::string, std::string>> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // The percents of every transcode-progress event, in order.
  std::vector<double> percents() const {
    std::vector<double> out;
    for (const auto& [name, text] : events()) {
      if (name == "transcode-progress")
        out.push_back(boost::json::parse(text).at("percent").to_number<double>());
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;  // guarded by mutex_
};

// Runs the real ffmpeg with `args` (quietly, overwriting) and expects a normal exit with 0.
inline void run_real_ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-y"});
  auto child = ChildProcess::start(kRealFfmpeg, args, {});
  ASSERT_TRUE(child.has_value()) << child.error();
  auto status = child->wait();
  ASSERT_TRUE(status.has_value() && status->succeeded()) << "ffmpeg failed for " << args.back();
}

// A context whose resource folder holds `resources/ffmpeg` linked to the real ffmpeg, and whose
// data folder is inside `root`.
inline Context real_context(const fs::path& root, EmitToAll emit = {}) {
  fs::create_directories(root / "app" / "resources");
  std::error_code ignored;
  fs::create_symlink(kRealFfmpeg, root / "app" / "resources" / "ffmpeg", ignored);
  return Context{root / "app", root / "source", [data = root / "data"]() -> Result<fs::path> { return data; },
                 std::move(emit)};
}

}  // namespace vantor::media_tools::testing
