#include "common/json_text.h"
#include "common/log_relay.h"
#include "shell/capture_permission.h"
#include "shell/page_lookup.h"
#include "shell/script_object.h"
#include "shell/shell_internal.h"

#include <boost/json/parse.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <unistd.h>

namespace vantor::shell {

namespace {

constexpr const char* kOrigin = "vantor://localhost";
constexpr const char* kDevOrigin = "http://localhost:1420";

// Why WebKit ended a page's process, for the log: a crash and the memory limit call for different mends.
const char* termination_cause(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED: return "its process crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT: return "its process exceeded the memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API: return "its process was ended by the program";
  }
  return "its process ended";
}

// A task for the main loop after `delay`, as a one-shot GLib timeout.
void run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool starts_with(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// True when `uri` belongs to the program's own pages.
bool own_page(const ShellConfig& config, std::string_view uri) {
  return starts_with(uri, std::string(kOrigin) + "/") ||
         (config.development && starts_with(uri, std::string(kDevOrigin) + "/"));
}

std::string envelope_ok(const boost::json::value& value) {
  return "{\"ok\":true,\"value\":" + to_json_text(value) + "}";
}
std::string envelope_error(const std::string& text) {
  return "{\"ok\":false,\"error\":" + to_json_text(boost::json::value(text)) + "}";
}

// One call's answer channel: answered exactly once, always on the main thread. A channel dropped
// without an answer answers with an error rather than leaving the page's promise pending.
struct PendingReply {
  std::shared_ptr<MainQueue> main_queue;  // not the shell: a task may answer after the shell has gone
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::atomic<bool> answered{false};

  void answer(std::string envelope) {
    if (answered.exchange(true)) return;
    auto* r = reply;
    auto* c = context;
    auto task = [r, c, envelope = std::move(envelope)] {
      JSCValue* value = jsc_value_new_string(c, envelope.c_str());
      webkit_script_message_reply_return_value(r, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    };
    if (!main_queue->post(task)) {
      // The loop is gone: the page is gone with it.
    }
  }
  ~PendingReply() { answer(envelope_error("Command ended without an answer")); }
};

// Queues `event` for every window, or for the one labelled `label`. `shell` is used only on the
// main thread while the loop runs, so the caller may outlive it.
bool queue_event(MainQueue& queue, ShellImpl* shell, std::optional<std::string> label, std::string_view event,
                 const boost::json::value& payload) {
  return queue.post([shell, label = std::move(label), event = std::string(event), text = to_json_text(payload)] {
    if (!label) {
      for (auto& window : shell->windows()) shell->deliver(*window, event, text);
    } else if (WebWindow* window = shell->find_window(*label)) {
      shell->deliver(*window, event, text);
    }
  });
}

}  // namespace

struct ShellCallbacks {
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    auto* shell = static_cast<ShellImpl*>(g_object_get_data(G_OBJECT(window->view), "vantor-shell"));
    shell->handle_message(*window, message, reply);
    return TRUE;
  }

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data) {
    auto* shell = static_cast<ShellImpl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string_view target = uri ? uri : "";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (own_page(shell->config(), target) ||
                                                                  target == "about:blank")) {
      return FALSE;  // WebKit's default: use
    }
    // Foreign navigation and new windows never happen inside the program; links that ask for a
    // new context open with the system's handler when the opener's scope admits them.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION && shell->config().check_open_url &&
        shell->config().check_open_url(target)) {
      with_original_stderr([uri] { g_app_info_launch_default_for_uri(uri, nullptr, nullptr); });
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    auto* shell = static_cast<ShellImpl*>(g_object_get_data(G_OBJECT(view), "vantor-shell"));
    const char* uri = webkit_web_view_get_uri(view);
    bool ours = uri && own_page(shell->config(), uri) && window->label == "main";
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
      auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
      CaptureRequest capture{window->label, uri && own_page(shell->config(), uri),
                             webkit_user_media_permission_is_for_audio_device(media) != FALSE,
                             webkit_user_media_permission_is_for_video_device(media) != FALSE,
                             webkit_user_media_permission_is_for_display_device(media) != FALSE};
      switch (decide_capture(capture)) {
        case CaptureVerdict::kAllow:
          std::fprintf(stderr, "[audio_permission] microphone granted to %s\n", uri);
          webkit_permission_request_allow(request);
          break;
        case CaptureVerdict::kDenyNotOperatorPage:
          std::fprintf(stderr, "[audio_permission] capture denied: not the operator page\n");
          webkit_permission_request_deny(request);
          break;
        case CaptureVerdict::kDenyNotAudioOnly:
          std::fprintf(stderr, "[audio_permission] capture denied: only audio capture is granted\n");
          webkit_permission_request_deny(request);
          break;
      }
      return TRUE;
    }
    if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request) && ours) {
      webkit_permission_request_allow(request);
      return TRUE;
    }
    webkit_permission_request_deny(request);
    return TRUE;
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    auto* shell = static_cast<ShellImpl*>(g_object_get_data(G_OBJECT(window->view), "vantor-shell"));
    shell->request_close(*window);
    return TRUE;  // the shell decides (request_close destroys or asks the page)
  }

  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    if (event->x == window->last_x && event->y == window->last_y) return FALSE;
    window->last_x = event->x;
    window->last_y = event->y;
    if (!window->listened.contains("vantor://moved")) return FALSE;
    auto* shell = static_cast<ShellImpl*>(g_object_get_data(G_OBJECT(window->view), "vantor-shell"));
    int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window->window));
    boost::json::object position{{"x", event->x * scale}, {"y", event->y * scale}};
    shell->deliver(*window, "vantor://moved", to_json_text(position));
    return FALSE;
  }

  static std::vector<std::string> uri_paths(GtkSelectionData* selection) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(selection);
    if (!uris) return paths;
    for (gchar** u = uris; *u; ++u) {
      if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
        paths.emplace_back(path);
        g_free(path);
      }
    }
    g_strfreev(uris);
    return paths;
  }

  static void deliver_drop(WebWindow& window, const std::vector<std::string>& paths) {
    boost::json::array list(paths.begin(), paths.end());
    auto* shell = static_cast<ShellImpl*>(g_object_get_data(G_OBJECT(window.view), "vantor-shell"));
    shell->deliver(window, "vantor://file-drop", to_json_text(list));
  }

  // Asked for on the drag's first motion as well as for a drop: only a drop delivers.
  static void on_drag_data(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* selection, guint, guint,
                           gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    if (auto paths = window->drops.on_data(drag, uri_paths(selection))) deliver_drop(*window, *paths);
  }

  // Runs before the web view's own drop handling, which it leaves to go on.
  static gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* drag, gint, gint, guint time, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    if (auto paths = window->drops.on_drop(drag)) {
      deliver_drop(*window, *paths);
    } else if (window->drops.waiting_for_data()) {
      gtk_drag_get_data(widget, drag, gdk_atom_intern_static_string("text/uri-list"), time);
    }
    return FALSE;
  }

  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    auto* shell = static_cast<ShellImpl*>(g_object_get_data(G_OBJECT(view), "vantor-shell"));
    shell->page_terminated(*window, termination_cause(reason));
  }

  // Any answer will do, an error too (the page was between two loads): the process answered.
  static void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::shared_ptr<AnswerWatch::Question>> question(
        static_cast<std::shared_ptr<AnswerWatch::Question>*>(data));
    GError* error = nullptr;
    if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error)) {
      g_object_unref(value);
    }
    if (error) g_error_free(error);
    (*question)->answered = true;
  }

  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    auto* shell = static_cast<ShellImpl*>(g_object_get_data(G_OBJECT(window->view), "vantor-shell"));
    shell->destroy_window(window->label);
  }

  // A new page starts with no listener: the handlers of the page it replaces are gone with it.
  // With VANTOR_TRACE_STARTUP set, one line tells when the operator page has loaded (benchmarks).
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<WebWindow*>(data);
    if (event == WEBKIT_LOAD_COMMITTED) {
      window->listened.clear();
      window->page_dead = false;
    }
    if (event != WEBKIT_LOAD_FINISHED || window->label != "main") return;
    static bool traced = false;
    if (traced || !std::getenv("VANTOR_TRACE_STARTUP")) return;
    traced = true;
    std::fprintf(stderr, "[startup] main loaded\n");
  }

  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* shell = static_cast<ShellImpl*>(data);
    WebWindow* main = shell->find_window(shell->config().main_window.label);
    return main ? main->view : nullptr;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    const ShellConfig& config = static_cast<ShellImpl*>(data)->config();
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, config.product_name.c_str());
    webkit_application_info_set_version(info, config.version_major, config.version_minor, config.version_patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
  }
};

ShellImpl::ShellImpl(ShellConfig config, Hooks hooks) : config_(std::move(config)), hooks_(std::move(hooks)) {
  if (config_.automation && config_.scripted_dialogs) {
    scripted_ = std::make_unique<ScriptedDialogs>(*config_.scripted_dialogs);
  }
  if (hooks_.file_work) {
    ExistsLanes lanes;
    lanes.file_work = hooks_.file_work;
    lanes.disk_of = hooks_.disk_of;
    lanes.after = run_after;
    exists_checks_ = std::make_unique<ExistsChecks>(std::move(lanes));
  }
}

ShellImpl::~ShellImpl() {
  if (answer_tick_) g_source_remove(answer_tick_);
  main_queue_->close();
  if (context_) g_object_unref(context_);
  if (app_) g_object_unref(app_);
}

bool ShellImpl::post_to_main(std::function<void()> task) { return main_queue_->post(std::move(task)); }

void ShellImpl::emit_all(std::string_view event, const boost::json::value& payload) {
  queue_event(*main_queue_, this, std::nullopt, event, payload);
}

void ShellImpl::emit_to(std::string_view label, std::string_view event, const boost::json::value& payload) {
  queue_event(*main_queue_, this, std::string(label), event, payload);
}

PostToMain ShellImpl::poster() {
  return [queue = main_queue_](std::function<void()> task) { return queue->post(std::move(task)); };
}

EmitToAll ShellImpl::emitter() {
  return [queue = main_queue_, this](std::string_view event, const boost::json::value& payload) {
    queue_event(*queue, this, std::nullopt, event, payload);
  };
}

EmitTo ShellImpl::targeted_emitter() {
  return [queue = main_queue_, this](std::string_view label, std::string_view event,
                                     const boost::json::value& payload) {
    queue_event(*queue, this, std::string(label), event, payload);
  };
}

void ShellImpl::deliver(WebWindow& window, std::string_view event, const std::string& payload_text) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "name", g_variant_new_string(std::string(event).c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_text.c_str()));
  webkit_web_view_call_async_javascript_function(
      window.view, "if (window.__VANTOR__) window.__VANTOR__.__deliver(name, payload);", -1,
      g_variant_builder_end(&builder), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void ShellImpl::focus_window(std::string_view label) {
  if (WebWindow* window = find_window(label)) {
    gtk_window_deiconify(window->window);
    gtk_window_present(window->window);
    gtk_widget_grab_focus(GTK_WIDGET(window->view));
  }
}

bool ShellImpl::has_window(std::string_view label) const {
  for (const auto& window : windows_)
    if (window->label == label) return true;
  return false;
}

WebWindow* ShellImpl::find_window(std::string_view label) {
  for (auto& window : windows_)
    if (window->label == label) return window.get();
  return nullptr;
}

namespace {

// The windows' icon: the page icon of the page table.
void set_default_icon(const pages::PageTable* table) {
  if (!table) return;
  const auto entry = std::ranges::find(table->entries, std::string_view("/icon.png"), &pages::PageEntry::path);
  if (entry == table->entries.end()) return;
  auto bytes = pages::decompress_page(*entry);
  if (!bytes) return;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  const bool read = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes->data()), bytes->size(),
                                            nullptr) &&
                    gdk_pixbuf_loader_close(loader, nullptr);
  if (GdkPixbuf* icon = read ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) gtk_window_set_default_icon(icon);
  g_object_unref(loader);
}

}  // namespace

void ShellImpl::setup_context() {
  // Without a data folder the web views keep nothing.
  WebKitWebsiteDataManager* manager = nullptr;
  if (config_.website_data_dir.empty()) {
    manager = webkit_website_data_manager_new_ephemeral();
  } else {
    auto data_dir = config_.website_data_dir.string();
    auto cache_dir = (config_.website_data_dir / "cache").string();
    manager = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                              cache_dir.c_str(), nullptr);
  }
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  register_page_scheme(context_, config_);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, "vantor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vantor");
  if (config_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(ShellCallbacks::on_automation_started), this);
  }
}

Result<WebWindow*> ShellImpl::create_web_window(const std::string& label, const std::string& url,
                                                const std::string& title) {
  if (find_window(label)) return fail("a window with label `" + label + "` already exists");
  auto window = std::make_unique<WebWindow>();
  window->label = label;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string source(kScriptObjectSource);
  std::string label_literal = to_json_text(boost::json::value(label));
  source.replace(source.find("__VANTOR_LABEL__"), std::string_view("__VANTOR_LABEL__").size(), label_literal);
  const std::string key_literal = to_json_text(boost::json::value(config_.media_secret));
  source.replace(source.find("__VANTOR_MEDIA_KEY__"), std::string_view("__VANTOR_MEDIA_KEY__").size(), key_literal);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "vantor", nullptr);

  // Composited through GL (its layers painted on the CPU, not handed over as DMA-BUF: see the
  // start-up), by measurement: without accelerated compositing the three windows cost about a
  // sixth more while playing.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS, "enable-javascript", TRUE,
      "media-playback-requires-user-gesture", FALSE, "enable-media-stream", TRUE, "enable-mediasource", TRUE,
      "enable-webaudio", TRUE, "enable-developer-extras", config_.development ? TRUE : FALSE,
      "enable-write-console-messages-to-stdout", TRUE, "javascript-can-open-windows-automatically", FALSE,
      "enable-mock-capture-devices", config_.automation ? TRUE : FALSE, nullptr);
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    std::string_view id = webkit_feature_get_identifier(feature);
    if (id == "ExposeSpeakers" || id == "PerElementSpeakerSelection" || id == "ExposeSpeakersWithoutMicrophone") {
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    } else if (id == "SpeakerSelectionRequiresUserGesture") {
      webkit_settings_set_feature_enabled(settings, feature, FALSE);
    } else if (id == "MockCaptureDevicesPrompt" && config_.automation) {
      // Mock capture devices are granted silently unless this is on: keep the permission decision ours.
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
  }
  webkit_feature_list_unref(features);
  WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  window->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                              content, "settings", settings, "website-policies", policies,
                                              "is-controlled-by-automation", config_.automation ? TRUE : FALSE,
                                              nullptr));
  g_object_unref(content);
  g_object_unref(settings);
  g_object_unref(policies);
  g_object_set_data(G_OBJECT(window->view), "vantor-shell", this);

  WebWindow* raw = window.get();
  g_signal_connect(content, "script-message-with-reply-received::vantor", G_CALLBACK(ShellCallbacks::on_message), raw);
  g_signal_connect(window->view, "decide-policy", G_CALLBACK(ShellCallbacks::on_decide_policy), this);
  g_signal_connect(window->view, "permission-request", G_CALLBACK(ShellCallbacks::on_permission), raw);
  g_signal_connect(window->view, "drag-data-received", G_CALLBACK(ShellCallbacks::on_drag_data), raw);
  g_signal_connect(window->view, "drag-drop", G_CALLBACK(ShellCallbacks::on_drag_drop), raw);
  g_signal_connect(window->view, "web-process-terminated", G_CALLBACK(ShellCallbacks::on_web_process_terminated), raw);
  g_signal_connect(window->view, "close", G_CALLBACK(ShellCallbacks::on_view_close), raw);
  g_signal_connect(window->view, "load-changed", G_CALLBACK(ShellCallbacks::on_load_changed), raw);

  window->window = GTK_WINDOW(gtk_application_window_new(app_));
  gtk_window_set_title(window->window, title.c_str());
  gtk_container_add(GTK_CONTAINER(window->window), GTK_WIDGET(window->view));
  g_signal_connect(window->window, "delete-event", G_CALLBACK(ShellCallbacks::on_delete), raw);
  g_signal_connect(window->window, "configure-event", G_CALLBACK(ShellCallbacks::on_configure), raw);

  window->url = std::string(kOrigin) + (starts_with(url, "/") ? url : "/" + url);
  webkit_web_view_load_uri(window->view, window->url.c_str());
  windows_.push_back(std::move(window));
  return raw;
}

// The page decides when it listens for the request; a page that does not (none is loaded, or its
// web process has died) cannot answer, and the window closes at once.
void ShellImpl::request_close(WebWindow& window) {
  if (!window.page_dead && window.listened.contains("vantor://close-requested")) {
    deliver(window, "vantor://close-requested", "{}");
  } else {
    destroy_window(window.label);
  }
}

namespace {

// Destroys the window's widgets. Its handlers go first: they point at the WebWindow, which its
// owner frees next, while WebKit may still hold the view's content manager.
void destroy_widgets(WebWindow& window) {
  g_signal_handlers_disconnect_matched(window.window, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &window);
  g_signal_handlers_disconnect_matched(window.view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &window);
  g_signal_handlers_disconnect_matched(webkit_web_view_get_user_content_manager(window.view), G_SIGNAL_MATCH_DATA, 0,
                                       0, nullptr, nullptr, &window);
  gtk_widget_destroy(GTK_WIDGET(window.window));
}

}  // namespace

void ShellImpl::destroy_window(std::string_view label) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](auto& w) { return w->label == label; });
  if (it == windows_.end()) return;
  std::unique_ptr<WebWindow> window = std::move(*it);  // held to the end: `label` may be its own
  windows_.erase(it);
  destroy_widgets(*window);
  std::string name = "vantor://destroyed/" + std::string(label);
  for (auto& other : windows_) deliver(*other, name, "{}");
  if (label == config_.main_window.label) quit(0);
}

void ShellImpl::quit(int exit_code) {
  exit_code_ = exit_code;
  while (!windows_.empty()) {
    auto window = std::move(windows_.back());
    windows_.pop_back();
    destroy_widgets(*window);
  }
  g_application_quit(G_APPLICATION(app_));
}

void ShellImpl::handle_message(WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>();
  pending->main_queue = main_queue_;
  pending->reply = webkit_script_message_reply_ref(reply);
  pending->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  Reply answer = [pending](Result<boost::json::value> result) {
    pending->answer(result ? envelope_ok(*result) : envelope_error(result.error()));
  };

  const char* uri = webkit_web_view_get_uri(window.view);
  if (!uri || !own_page(config_, uri)) {
    answer(fail("Commands are accepted only from the program's own pages"));
    return;
  }
  if (!jsc_value_is_string(message)) {
    answer(fail("Malformed command message"));
    return;
  }
  gchar* text = jsc_value_to_string(message);
  std::string call_text = text ? text : "";
  g_free(text);
  try {
    dispatch(window, call_text, answer);
  } catch (const std::exception& e) {
    answer(fail(std::string("Command failed: ") + e.what()));
  } catch (...) {
    answer(fail("Command failed"));
  }
}

void ShellImpl::dispatch(WebWindow& window, const std::string& text, const Reply& answer) {
  boost::system::error_code ec;
  boost::json::value call = boost::json::parse(text, ec);
  if (ec || !call.is_object() || !call.as_object().contains("cmd") || !call.at("cmd").is_string()) {
    answer(fail("Malformed command message"));
    return;
  }
  std::string name(call.at("cmd").as_string());
  boost::json::value args = call.as_object().contains("args") ? call.at("args") : boost::json::object{};

  if (starts_with(name, "plugin:")) {
    auto bar = name.find('|');
    if (bar != std::string::npos) {
      ScopeCheck scope;
      if (config_.check_module_command) {
        auto verdict = config_.check_module_command(name, window.label);
        if (!verdict) {
          answer(fail(verdict.error()));
          return;
        }
        scope = std::move(*verdict);
      }
      std::string_view module = std::string_view(name).substr(7, bar - 7);
      std::string_view command = std::string_view(name).substr(bar + 1);
      if (!handle_module_command(window, name, module, command, args, scope, answer))
        answer(fail("Command " + name + " not found"));
      return;
    }
  }
  if (config_.check_app_command) {
    if (auto verdict = config_.check_app_command(name, window.label); !verdict) {
      answer(fail(verdict.error()));
      return;
    }
  }
  if (!hooks_.app_commands || !hooks_.app_commands(name, args, answer)) answer(fail("Command " + name + " not found"));
}

void ShellImpl::release_instance_name() {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app()));
  if (!bus) return;
  GVariant* released = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReleaseName",
      g_variant_new("(s)", config().app_id.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (released) g_variant_unref(released);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

void ShellImpl::restart_in_place() {
  // The single-instance name is given up first, and synchronously: were the bus still to see it
  // held, the new program would hand itself over to this one, which is about to be gone.
  release_instance_name();
  std::vector<char*> argv;
  for (auto& word : restart_argv_) argv.push_back(word.data());
  argv.push_back(nullptr);
  with_original_stderr([&] { execv(program_path_.c_str(), argv.data()); });
  std::cerr << "[process] restart failed: " << std::strerror(errno) << "\n";
}

void ShellImpl::page_terminated(WebWindow& window, std::string_view cause) {
  window.listened.clear();
  if (window.label == config_.main_window.label) main_answers_.restart();
  const auto now = std::chrono::steady_clock::now();
  if (window.reloaded_at && now - *window.reloaded_at < kReloadQuiet) {
    // It died again at once: loading it once more would only loop. The window closes when asked.
    window.page_dead = true;
    std::cerr << "[shell] the page of window `" << window.label << "` ended again (" << cause
              << "); it is not loaded again\n";
    // A later start must not hand itself over to an instance without a live operator page.
    if (window.label == config_.main_window.label) release_instance_name();
    return;
  }
  window.reloaded_at = now;
  std::cerr << "[shell] the page of window `" << window.label << "` ended (" << cause << "); loading it again\n";
  webkit_web_view_load_uri(window.view, window.url.c_str());
}

void ShellImpl::watch_main_page() {
  WebWindow* main = find_window(config_.main_window.label);
  if (!main || main->page_dead) return;
  auto step = main_answers_.tick(std::chrono::steady_clock::now());
  if (step.hung) {
    std::cerr << "[shell] the page of window `" << main->label << "` has not answered for " << kAnswerLimit.count()
              << " s; its process is ended\n";
    // Its end is reported as any other (page_terminated), which loads the page again.
    webkit_web_view_terminate_web_process(main->view);
  } else if (step.ask) {
    webkit_web_view_evaluate_javascript(main->view, "0", -1, nullptr, nullptr, nullptr, ShellCallbacks::on_answer,
                                        new std::shared_ptr<AnswerWatch::Question>(std::move(step.ask)));
  }
}

void ShellImpl::on_activate(GtkApplication*, gpointer self) { static_cast<ShellImpl*>(self)->activate(); }

// Only the primary instance shuts down, and before GTK lets go of the session.
void ShellImpl::on_shutdown(GApplication*, gpointer self) {
  auto* shell = static_cast<ShellImpl*>(self);
  shell->main_queue_->close();
  if (shell->hooks_.teardown) shell->hooks_.teardown();
}

void ShellImpl::activate() {
  if (activated_) {
    // A second start of the program: bring the operator window back; its arguments are ignored.
    post_to_main([this] {
      if (WebWindow* main = find_window(config_.main_window.label)) gtk_window_deiconify(main->window);
    });
    post_to_main([this] { focus_window(config_.main_window.label); });
    return;
  }
  activated_ = true;
  setup_context();
  set_default_icon(config_.pages);
  const auto& mw = config_.main_window;
  auto main = create_web_window(mw.label, mw.url, mw.title);
  if (main) {
    GtkWindow* window = (*main)->window;
    gtk_window_set_default_size(window, mw.width, mw.height);
    GdkGeometry geometry{};
    geometry.min_width = mw.min_width;
    geometry.min_height = mw.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    if (mw.maximized) gtk_window_maximize(window);
    gtk_widget_show_all(GTK_WIDGET(window));
    // Not in a development build, whose inspector holds the page at a breakpoint for as long as it likes.
    if (!config_.development) answer_tick_ = g_timeout_add(
        static_cast<guint>(std::chrono::milliseconds(kAnswerTick).count()),
        [](gpointer self) -> gboolean {
          static_cast<ShellImpl*>(self)->watch_main_page();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  if (hooks_.setup) hooks_.setup(*this);
}

int ShellImpl::run(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  app_ = gtk_application_new(config_.app_id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(app_, "shutdown", G_CALLBACK(on_shutdown), this);
  // The program reads no command line of its own through the toolkit: a second start's arguments
  // are ignored, so only the program name is handed on.
  restart_argv_.assign(argv, argv + argc);
  // The installed program's path, read now: after an update has replaced the file, /proc/self/exe
  // names the old, deleted image, while a restart must run the new one.
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length > 0) program_path_.assign(self, static_cast<std::size_t>(length));
  char* args[] = {argv[0], nullptr};
  int status = g_application_run(G_APPLICATION(app_), 1, args);
  main_queue_->close();
  return status != 0 ? status : exit_code_;
}

int run_shell(ShellConfig config, Hooks hooks, int argc, char** argv) {
  ShellImpl shell(std::move(config), std::move(hooks));
  return shell.run(argc, argv);
}

}  // namespace vantor::shell
