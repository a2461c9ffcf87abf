#include "updater/release_manifest.h"

#include <boost/json/parse.hpp>
#include <tuple>

#include "updater/minisign.h"

namespace vantor::updater {

namespace {

const boost::json::string* string_field(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  return value ? value->if_string() : nullptr;
}

}  // namespace

int compare_versions(const config::Version& a, const config::Version& b) {
  auto left = std::tie(a.major, a.minor, a.patch);
  auto right = std::tie(b.major, b.minor, b.patch);
  return left < right ? -1 : left == right ? 0 : 1;
}

Result<std::optional<Release>> newer_release(std::string_view manifest_json, const config::Version& running) {
  boost::system::error_code ec;
  auto parsed = boost::json::parse(manifest_json, ec);
  if (ec || !parsed.is_object()) return fail("manifest: not a JSON object");
  const auto& manifest = parsed.as_object();

  const auto* version = string_field(manifest, "version");
  if (!version) return fail("manifest: no version");
  auto parsed_version = config::parse_version(*version);
  if (!parsed_version) return fail("manifest: " + parsed_version.error());
  if (compare_versions(*parsed_version, running) <= 0) return std::optional<Release>{};

  Release release;
  release.version = *version;
  release.parsed_version = *parsed_version;
  if (const auto* notes = string_field(manifest, "notes")) release.notes = *notes;
  if (const auto* date = string_field(manifest, "pub_date")) release.pub_date = std::string(*date);

  const auto* platforms = manifest.if_contains("platforms");
  const auto* entry =
      platforms && platforms->is_object() ? platforms->as_object().if_contains(kPlatform) : nullptr;
  if (!entry || !entry->is_object()) return fail("manifest: no release for " + std::string(kPlatform));
  const auto* url = string_field(entry->as_object(), "url");
  const auto* signature = string_field(entry->as_object(), "signature");
  if (!url || url->empty()) return fail("manifest: no package url");
  if (!signature) return fail("manifest: no signature");
  auto signature_text = decode_base64(*signature);
  if (!signature_text) return fail("manifest: signature: " + signature_text.error());
  release.url = *url;
  release.signature = std::move(*signature_text);
  return std::optional<Release>{std::move(release)};
}

}  // namespace vantor::updater
