#pragma once
// The asset scope: the files the pages were allowed to load, minus the deny patterns (the user's
// key folders and the web views' own data). It only grows during a run and is never stored.
// Thread-safe: the command handler adds on the main thread while the media server asks from its
// own threads.
#include <boost/json/value.hpp>
#include <cstdint>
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

  // True when `file`, taken literally (lexically normalised), was allowed and does not match a deny
  // pattern. Touches no disk: links are judged on what an open gives, by is_denied_file.
  bool is_allowed(const std::filesystem::path& file) const;

  // True when an opened file must not be read: its real path (as its descriptor gives it) matches
  // a deny pattern, or it has more than one hard link and one of them lies in a denied folder (the
  // folders are walked for its device and inode, only for such files; a walk that cannot finish
  // denies). May read the denied folders: call it where a slow disk holds no one else.
  bool is_denied_file(const std::string& real_path, std::uint64_t device, std::uint64_t inode,
                      std::uint64_t links) const;

 private:
  bool is_denied_path(const std::string& path) const;
  bool has_link_in_denied_folders(std::uint64_t device, std::uint64_t inode) const;

  const std::vector<std::string> deny_;
  const std::vector<std::filesystem::path> denied_folders_;  // the literal heads of deny_
  mutable std::shared_mutex mutex_;
  std::set<std::string> allowed_;  // lexically normal absolute paths; guarded by mutex_
};

// `allow_asset_path`: "Path must be absolute", "Path traversal not allowed", else adds the path and
// answers null.
Result<boost::json::value> allow_asset_path(AssetScope& scope, std::string_view path);

}  // namespace vantor::app
