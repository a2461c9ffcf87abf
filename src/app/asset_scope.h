#pragma once
// The asset scope: the files the pages were allowed to load, minus the deny patterns (the user's
// key folders and the web views' own data). It only grows during a run and is never stored.
// Thread-safe: the command handler adds on the main thread while the media server asks from its
// worker threads.
#include <boost/json/value.hpp>
#include <filesystem>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace vantor::app {

class AssetScope {
 public:
  // `deny_patterns`: glob patterns over absolute paths (config::AssetScopeConfig::deny).
  explicit AssetScope(std::vector<std::string> deny_patterns);

  // Adds one file, its path taken literally. The file need not exist.
  void allow(const std::filesystem::path& file);

  // True when `file` was allowed (as given or as its canonical path) and neither form, nor the
  // path it resolves to through its symlinks, matches a deny pattern.
  bool is_allowed(const std::filesystem::path& file) const;

 private:
  const std::vector<std::string> deny_;
  mutable std::shared_mutex mutex_;
  std::set<std::string> allowed_;  // lexically normal absolute paths; guarded by mutex_
};

// `allow_asset_path`: "Path must be absolute", "Path traversal not allowed", else adds the path and
// answers null.
Result<boost::json::value> allow_asset_path(AssetScope& scope, std::string_view path);

}  // namespace vantor::app
