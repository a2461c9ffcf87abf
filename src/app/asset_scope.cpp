#include "app/asset_scope.h"

#include <algorithm>
#include <mutex>
#include <sys/stat.h>

#include "config/glob_pattern.h"

namespace vantor::app {

namespace fs = std::filesystem;

namespace {

// The most entries a walk of the denied folders looks at before it gives up (and denies).
constexpr std::size_t kWalkLimit = 200'000;

// The folder that a pattern's literal head names: "/home/u/.ssh/**" gives "/home/u/.ssh". Empty when
// the head is not an absolute folder.
fs::path literal_folder(std::string_view pattern) {
  std::string head;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '*' || c == '?') break;
    if (c == '\\' && i + 1 < pattern.size()) {
      head += pattern[++i];
      continue;
    }
    head += c;
  }
  const auto slash = head.rfind('/');
  if (slash == std::string::npos || slash == 0) return {};
  return fs::path(head.substr(0, slash));
}

std::vector<fs::path> literal_folders(const std::vector<std::string>& patterns) {
  std::vector<fs::path> folders;
  for (const auto& pattern : patterns) {
    fs::path folder = literal_folder(pattern);
    if (!folder.empty() && std::ranges::find(folders, folder) == folders.end())
      folders.push_back(std::move(folder));
  }
  return folders;
}

}  // namespace

AssetScope::AssetScope(std::vector<std::string> deny_patterns)
    : deny_(std::move(deny_patterns)), denied_folders_(literal_folders(deny_)) {}

void AssetScope::allow(const fs::path& file) {
  std::unique_lock lock(mutex_);
  allowed_.insert(file.lexically_normal().string());
}

bool AssetScope::is_denied_path(const std::string& path) const {
  return std::ranges::any_of(deny_, [&](const std::string& p) { return config::glob_match(p, path); });
}

bool AssetScope::is_allowed(const fs::path& file) const {
  if (!file.is_absolute()) return false;
  const std::string given = file.lexically_normal().string();
  if (is_denied_path(given)) return false;
  std::shared_lock lock(mutex_);
  return allowed_.contains(given);
}

bool AssetScope::has_link_in_denied_folders(std::uint64_t device, std::uint64_t inode) const {
  std::size_t seen = 0;
  for (const auto& folder : denied_folders_) {
    std::error_code ec;
    fs::recursive_directory_iterator walk(folder, ec);
    if (ec) {
      if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) continue;
      return true;
    }
    for (; walk != fs::recursive_directory_iterator(); walk.increment(ec)) {
      if (ec || ++seen > kWalkLimit) return true;
      struct stat info {};
      if (::lstat(walk->path().c_str(), &info) != 0) continue;
      if (S_ISREG(info.st_mode) && info.st_nlink > 1 && static_cast<std::uint64_t>(info.st_dev) == device &&
          static_cast<std::uint64_t>(info.st_ino) == inode) {
        return true;
      }
    }
    if (ec) return true;
  }
  return false;
}

bool AssetScope::is_denied_file(const std::string& real_path, std::uint64_t device, std::uint64_t inode,
                                std::uint64_t links) const {
  if (!fs::path(real_path).is_absolute() || is_denied_path(real_path)) return true;
  return links > 1 && has_link_in_denied_folders(device, inode);
}

Result<boost::json::value> allow_asset_path(AssetScope& scope, std::string_view path) {
  const fs::path p(path);
  if (!p.is_absolute()) return fail("Path must be absolute");
  for (const auto& part : p)
    if (part == "..") return fail("Path traversal not allowed");
  scope.allow(p);
  return boost::json::value(nullptr);
}

}  // namespace vantor::app
