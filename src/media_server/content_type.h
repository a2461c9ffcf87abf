#pragma once
// Content-Type of a media answer, from the file's extension.
#include <string_view>

namespace vantor::media_server {

// The extension is what follows the last "." of the last component (separated by "/" or "\"),
// compared without letter case; a component whose only "." is its first character has none.
// Unknown, empty or missing extensions give "application/octet-stream".
std::string_view mime_type_for_path(std::string_view path);

}  // namespace vantor::media_server
