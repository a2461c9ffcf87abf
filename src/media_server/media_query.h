#pragma once
// The query of a media URL: /media?path={percent-encoded absolute path}&key={the run's secret}.
#include "common/result.h"

#include <string>
#include <string_view>

namespace vantor::media_server {

struct MediaQuery {
  std::string path;  // UTF-8, as the page sent it
  std::string key;   // the secret the URL carries; empty when it carries none
};

// Decodes by the application/x-www-form-urlencoded rules: pairs split at "&" (empty pairs
// skipped), name and value split at the first "=", "+" read as a blank, %XX decoded, the bytes
// read as UTF-8 with each invalid sequence replaced by U+FFFD. `path` must appear exactly once and
// `key` at most once; other keys are ignored. The error text says what is wrong with the field.
Result<MediaQuery> decode_media_query(std::string_view query);

// A path that the server may hand to the file system: absolute, with no ".." component
// (components split at "/" or "\"), and no NUL byte (which would cut the name short).
bool is_acceptable_media_path(std::string_view path);

}  // namespace vantor::media_server
