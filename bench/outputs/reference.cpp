// The bare reference for the outputs benchmark: three fullscreen GTK windows, one per monitor, each
// with one WebKitGTK web view whose page holds one video element, playing from a loopback range
// server. The first window shows its video small (as a LIVE preview), the other two fill their
// monitor; only the second is heard. A key on any window reaches the three pages in the same
// main-loop pass:
//   Enter: play (preloaded: the element waits loaded and paused at 0; src: `src` is set now)
//   r: back to 0 while playing   space: pause / resume   Escape: stop and wait again
//
// With a third argument `cpu` the pages are drawn without the GPU path (CPU rendering). With
// `chain` each page's sound goes through a Web Audio chain (element source -> gain -> device,
// the gain shut on the two pages not heard), as the program's pages carry theirs.
//
// Usage: output_reference URL preloaded|src [cpu|chain]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<WebKitWebView*> views;

std::string page(const std::string& url, bool preloaded, bool small, bool heard, bool chain) {
  std::string box = small ? "left:100px;top:100px;width:640px;height:360px" : "left:0;top:0;width:100%;height:100%";
  // The chain is made before the element's src: WebKitGTK loses the first second of one made later.
  std::string wrap = chain ? "const c=new AudioContext();const g=c.createGain();g.gain.value=" +
                                 std::string(heard ? "1" : "0") +
                                 ";c.createMediaElementSource(v).connect(g);g.connect(c.destination);"
                           : "";
  return "<!doctype html><html><head><style>html,body{margin:0;height:100%;background:#000;overflow:hidden}"
         "video{position:absolute;" + box + ";object-fit:contain;background:#000}</style></head><body>"
         "<video id=v preload=auto" + std::string(heard || chain ? "" : " muted") + "></video><script>"
         "const v=document.getElementById('v');" + wrap + "const url='" + url + "';const preloaded=" +
         (preloaded ? "true" : "false") + ";"
         "function ready(){if(preloaded){v.src=url;v.load();}else{v.removeAttribute('src');v.load();}}"
         "function go(){if(!preloaded)v.src=url;v.play();}"
         "function restart(){v.currentTime=0;}"
         "function toggle(){if(v.paused)v.play();else v.pause();}"
         "function stop(){v.pause();if(preloaded)v.currentTime=0;else ready();}"
         "ready();</script></body></html>";
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer) {
  const char* call = nullptr;
  switch (event->keyval) {
    case GDK_KEY_Return: call = "go()"; break;
    case GDK_KEY_r: call = "restart()"; break;
    case GDK_KEY_space: call = "toggle()"; break;
    case GDK_KEY_Escape: call = "stop()"; break;
    default: return FALSE;
  }
  for (auto* view : views) webkit_web_view_evaluate_javascript(view, call, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  if (argc < 3 || argc > 4 || (std::strcmp(argv[2], "preloaded") && std::strcmp(argv[2], "src")) ||
      (argc == 4 && std::strcmp(argv[3], "cpu") && std::strcmp(argv[3], "chain"))) {
    std::fprintf(stderr, "usage: output_reference URL preloaded|src [cpu|chain]\n");
    return 2;
  }
  const std::string url = argv[1];
  const bool preloaded = !std::strcmp(argv[2], "preloaded");
  const bool cpu = argc == 4 && !std::strcmp(argv[3], "cpu");
  const bool chain = argc == 4 && !std::strcmp(argv[3], "chain");
  const auto policy = cpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  GdkScreen* screen = gdk_screen_get_default();
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  for (int i = 0; i < 3; ++i) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    std::string title = "Reference " + std::to_string(i + 1);
    gtk_window_set_title(GTK_WINDOW(window), title.c_str());
    gtk_window_move(GTK_WINDOW(window), 1920 * i, 0);
    gtk_window_set_default_size(GTK_WINDOW(window), 1920, 1080);
    WebKitSettings* settings = webkit_settings_new_with_settings("media-playback-requires-user-gesture", FALSE,
                                                                "hardware-acceleration-policy", policy, nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "website-policies", policies, nullptr));
    g_object_unref(settings);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_html(view, page(url, preloaded, i == 0, i == 1, chain).c_str(), url.c_str());
    gtk_widget_show_all(window);
    gtk_window_fullscreen_on_monitor(GTK_WINDOW(window), screen, i);
    views.push_back(view);
  }
  g_object_unref(policies);
  gtk_main();
}
