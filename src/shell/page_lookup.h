#pragma once
// Looking up and serving a request path of the page origin from the page table. Pure: no toolkit.
#include "common/result.h"
#include "shell/page_table.h"

#include <string>
#include <string_view>

namespace vantor::pages {

// The entry that answers `request_path` (the URL path of a request to the page origin): an empty
// path or "/" is index.html; a trailing "/" is dropped; the path is percent-decoded; then the exact
// entry, else the path with ".html", else with "/index.html", else "/index.html" itself.
// Never null while the table holds "/index.html".
const PageEntry* resolve_page(const PageTable& table, std::string_view request_path);

// The entry's bytes as served.
Result<std::string> decompress_page(const PageEntry& entry);

// MIME type by the path's extension ("text/html; charset=utf-8", "text/javascript", ...).
std::string_view page_content_type(std::string_view path);

}  // namespace vantor::pages
