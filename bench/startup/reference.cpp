// The reference for the start-up benchmark: one GTK window with one WebKitGTK web view that loads
// a page of the operator page's size from a custom scheme (the same bytes, served from memory),
// and the same "[startup] main loaded" line when the load finishes.
#include "shell/page_lookup.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

std::string* page_bytes = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
  const auto& table = vantor::pages::embedded_pages();
  const auto* entry = vantor::pages::resolve_page(table, webkit_uri_scheme_request_get_path(request));
  auto* body = new std::string(*vantor::pages::decompress_page(*entry));
  GInputStream* stream = g_memory_input_stream_new_from_data(body->data(), body->size(), nullptr);
  g_object_set_data_full(G_OBJECT(stream), "bytes", body, [](gpointer p) { delete static_cast<std::string*>(p); });
  webkit_uri_scheme_request_finish(request, stream, body->size(),
                                   std::string(vantor::pages::page_content_type(entry->path)).c_str());
  g_object_unref(stream);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) {
    std::fprintf(stderr, "[startup] main loaded\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  (void)page_bytes;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", serve, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_main();
}
