// The page origin vantor://localhost: serves the embedded page table from memory. WebKit does not
// decode Content-Encoding itself here, so every file is decompressed before it is handed over.
#include "shell/page_lookup.h"
#include "shell/shell_internal.h"

#include <libsoup/soup.h>

namespace vantor::shell {

namespace {

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
  const auto* config = static_cast<const ShellConfig*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const pages::PageEntry* entry = pages::resolve_page(*config->pages, path ? path : "");
  if (!entry) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No page");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto body = pages::decompress_page(*entry);
  if (!body) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, body.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* bytes = new std::string(std::move(*body));
  GInputStream* stream = g_memory_input_stream_new_from_data(
      bytes->data(), static_cast<gssize>(bytes->size()), [](gpointer) {});
  g_object_set_data_full(G_OBJECT(stream), "vantor-bytes", bytes, [](gpointer p) { delete static_cast<std::string*>(p); });
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
  std::string mime(pages::page_content_type(entry->path));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime.c_str());
  if (entry->path.ends_with(".html") && config->page_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy", config->page_policy(*entry).c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_page_scheme(WebKitWebContext* context, const ShellConfig& config) {
  webkit_web_context_register_uri_scheme(context, "vantor", serve_page, const_cast<ShellConfig*>(&config), nullptr);
}

}  // namespace vantor::shell
