#include "shell/page_lookup.h"

#include "common/percent_decode.h"

#include <brotli/decode.h>

#include <algorithm>

namespace vantor::pages {

namespace {

const PageEntry* find_exact(const PageTable& table, std::string_view path) {
  auto it = std::lower_bound(table.entries.begin(), table.entries.end(), path,
                             [](const PageEntry& e, std::string_view p) { return e.path < p; });
  return it != table.entries.end() && it->path == path ? &*it : nullptr;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

const PageEntry* resolve_page(const PageTable& table, std::string_view request_path) {
  std::string path(request_path);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  path = percent_decode(path);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  for (const std::string& candidate : {path, path + ".html", path + "/index.html"}) {
    if (const PageEntry* entry = find_exact(table, candidate)) return entry;
  }
  return find_exact(table, "/index.html");
}

Result<std::string> decompress_page(const PageEntry& entry) {
  std::string out(entry.served_size, '\0');
  std::size_t size = out.size();
  auto status = BrotliDecoderDecompress(entry.data.size(), entry.data.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != entry.served_size) {
    return fail("Cannot decompress " + std::string(entry.path));
  }
  return out;
}

std::string_view page_content_type(std::string_view path) {
  struct Type {
    std::string_view extension, mime;
  };
  static constexpr Type types[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".css", "text/css; charset=utf-8"},
      {".json", "application/json"}, {".png", "image/png"}, {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"}, {".jpg", "image/jpeg"}, {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  };
  for (const auto& type : types) {
    if (ends_with(path, type.extension)) return type.mime;
  }
  return "application/octet-stream";
}

}  // namespace vantor::pages
