#include "app/asset_scope.h"

#include <algorithm>
#include <mutex>

#include "config/glob_pattern.h"

namespace vantor::app {

namespace fs = std::filesystem;

AssetScope::AssetScope(std::vector<std::string> deny_patterns) : deny_(std::move(deny_patterns)) {}

void AssetScope::allow(const fs::path& file) {
  std::unique_lock lock(mutex_);
  allowed_.insert(file.lexically_normal().string());
}

bool AssetScope::is_allowed(const fs::path& file) const {
  if (!file.is_absolute()) return false;
  const std::string given = file.lexically_normal().string();
  std::error_code ec;
  // The file's real place decides the deny rules: a link into ~/.ssh stays outside.
  const fs::path resolved = fs::weakly_canonical(file, ec);
  if (ec) return false;
  const std::string real = resolved.string();
  auto denied = [&](const std::string& path) {
    return std::ranges::any_of(deny_, [&](const std::string& p) { return config::glob_match(p, path); });
  };
  if (denied(given) || denied(real)) return false;
  std::shared_lock lock(mutex_);
  return allowed_.contains(given) || allowed_.contains(real);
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
