#include "common/data_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace vantor {

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool usable_root(const std::optional<std::string>& root) {
  return root && !root->empty() && std::filesystem::path(*root).is_absolute();
}

}  // namespace

DataRoots data_roots_from_environment() { return {env("XDG_DATA_HOME"), env("HOME")}; }

Result<std::filesystem::path> data_dir_path(const DataRoots& roots) {
  if (usable_root(roots.xdg_data_home)) return std::filesystem::path(*roots.xdg_data_home) / kAppIdentifier;
  if (usable_root(roots.home)) return std::filesystem::path(*roots.home) / ".local" / "share" / kAppIdentifier;
  return fail("HOME not set");
}

Result<std::filesystem::path> data_dir(const DataRoots& roots) {
  auto path = data_dir_path(roots);
  if (!path) return path;
  std::error_code ec;
  auto status = std::filesystem::status(*path, ec);
  if (std::filesystem::is_directory(status)) return path;
  if (std::filesystem::exists(status)) {
    return fail("Failed to create data dir: " + std::make_error_code(std::errc::not_a_directory).message());
  }
  std::filesystem::create_directories(*path, ec);
  if (ec) return fail("Failed to create data dir: " + ec.message());
  return path;
}

Result<std::filesystem::path> data_dir() { return data_dir(data_roots_from_environment()); }

Result<std::filesystem::path> private_temp_folder(const std::string& prefix) {
  std::error_code ec;
  const auto base = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(ec.message());
  std::string name = (base / (prefix + "-XXXXXX")).string();
  // mkdtemp creates the folder 0700 under a name that no other account can have taken.
  if (::mkdtemp(name.data()) == nullptr) return fail(std::strerror(errno));
  return std::filesystem::path(name);
}

}  // namespace vantor
