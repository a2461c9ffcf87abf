#include "fade_overlay/overlay_window_gtk.h"

#include "fade_overlay/fade_curve.h"

#include <gtk/gtk.h>

#include <unordered_map>
#include <vector>

namespace vantor::fade_overlay {

namespace {

constexpr const char* kWindowClass = "VantorFadeOverlay";

gboolean paint_black(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  return TRUE;
}

std::vector<MonitorScale> monitor_scales(GdkDisplay* display) {
  std::vector<MonitorScale> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    // GDK gives monitors in its own units; the caller speaks physical pixels.
    monitors.push_back({{area.x * scale, area.y * scale, static_cast<std::uint32_t>(area.width * scale),
                         static_cast<std::uint32_t>(area.height * scale)},
                        scale});
  }
  return monitors;
}

class GtkOverlayWindows final : public OverlayWindowFactory {
 public:
  explicit GtkOverlayWindows(Compositing compositing) : compositing_(compositing) {}

  OverlayWindow create_overlay_window(const OverlayRect& physical) override {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return kNoOverlayWindow;
    const auto monitors = monitor_scales(display);
    const OverlayRect rect = toolkit_rect(physical, scale_at(monitors, physical.x, physical.y));

    GtkWidget* widget = gtk_window_new(GTK_WINDOW_POPUP);
    GtkWindow* window = GTK_WINDOW(widget);
    // The replacement, g_set_prgname, would rename every window of the process.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(window, kWindowClass, kWindowClass);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
    gtk_window_set_accept_focus(window, FALSE);
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_keep_above(window, TRUE);
    gtk_widget_set_app_paintable(widget, TRUE);
    g_signal_connect(widget, "draw", G_CALLBACK(paint_black), nullptr);
    gtk_window_move(window, rect.x, rect.y);
    gtk_widget_set_size_request(widget, static_cast<int>(rect.width), static_cast<int>(rect.height));
    gtk_window_resize(window, static_cast<int>(rect.width), static_cast<int>(rect.height));
    gtk_widget_realize(widget);
    // An empty input shape: every click reaches the window below.
    cairo_region_t* nothing = cairo_region_create();
    gtk_widget_input_shape_combine_region(widget, nothing);
    cairo_region_destroy(nothing);

    const OverlayWindow handle = next_handle_++;
    windows_.emplace(handle, Entry{widget, 1.0});
    return handle;
  }

  void set_opacity(OverlayWindow handle, double opacity) override {
    Entry* entry = find(handle);
    if (!entry) return;
    entry->opacity = clamp_opacity(opacity);
    // GTK keeps opacity in 8 bits; alpha / 255 survives its rounding exactly.
    gtk_widget_set_opacity(entry->widget, alpha_byte(entry->opacity) / 255.0);
    if (composited(*entry)) return;
    // Without compositing the window is either black or away: any opacity above 0 shows it, even
    // one whose 8-bit form is 0.
    if (entry->opacity <= 0) {
      gtk_widget_hide(entry->widget);
    } else if (!gtk_widget_get_visible(entry->widget)) {
      show(*entry);
    }
  }

  void raise_and_show(OverlayWindow handle) override {
    Entry* entry = find(handle);
    if (!entry) return;
    if (composited(*entry) || entry->opacity > 0) {
      show(*entry);
    } else {
      // Stays hidden at 0, but on top for when it is shown again.
      gdk_window_raise(gtk_widget_get_window(entry->widget));
    }
  }

  void destroy(OverlayWindow handle) override {
    auto found = windows_.find(handle);
    if (found == windows_.end()) return;
    gtk_widget_destroy(found->second.widget);
    windows_.erase(found);
  }

 private:
  struct Entry {
    GtkWidget* widget;
    double opacity;  // 0..1
  };

  Entry* find(OverlayWindow handle) {
    auto found = windows_.find(handle);
    return found == windows_.end() ? nullptr : &found->second;
  }

  bool composited(const Entry& entry) const {
    return compositing_ == Compositing::kAssumePresent ||
           gdk_screen_is_composited(gtk_widget_get_screen(entry.widget));
  }

  static void show(Entry& entry) {
    gtk_widget_show(entry.widget);
    gdk_window_raise(gtk_widget_get_window(entry.widget));
    // The opacity property is written only while the window is mapped.
    gtk_widget_set_opacity(entry.widget, alpha_byte(entry.opacity) / 255.0);
  }

  Compositing compositing_;
  std::unordered_map<OverlayWindow, Entry> windows_;  // main thread only
  OverlayWindow next_handle_ = 1;                      // main thread only
};

}  // namespace

std::shared_ptr<OverlayWindowFactory> make_gtk_overlay_window_factory(Compositing compositing) {
  return std::make_shared<GtkOverlayWindows>(compositing);
}

}  // namespace vantor::fade_overlay
