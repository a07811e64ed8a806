// The GTK window with its WebKit view: the app scheme answered from the embedded table,
// the "korvane" script-message handler, navigation kept on the app's origin, and the
// automation hooks the WebDriver server uses.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "asset_lookup.h"
#include "desktop.h"
#include "permissions.h"

namespace korvane::platform {

namespace {

// The signal detail in build, "script-message-with-reply-received::korvane", has to carry this
// same name, or messages from the page reach no handler.
constexpr const char* kHandlerName = "korvane";

// Besides the app's own origin only two blank documents pass: about:blank and about:srcdoc, the
// address of an iframe filled through its srcdoc attribute.
bool is_allowed_navigation(std::string_view uri) {
  return is_app_origin(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

// Owns the window, its web context and its content manager. The static functions are GLib
// callbacks that get this object back through their data pointer, so it must stay at one address
// while they are connected. Once the window is destroyed, window_ and view_ are null and the
// methods that need them do nothing or answer null.
class GtkMainWindow final : public MainWindow {
 public:
  GtkMainWindow(const WindowConfig& config, const EmbeddedTable& frontend, WindowCallbacks callbacks)
      : config_(config), frontend_(frontend), callbacks_(std::move(callbacks)) {}

  // The handlers go first, so that destroying the window here does not call on_destroy and report
  // on_closed from a half-destroyed object. If the user has already closed the window, window_ is
  // null and only the two references remain to be dropped.
  ~GtkMainWindow() override {
    if (window_) {
      g_signal_handlers_disconnect_by_data(window_, this);
      gtk_widget_destroy(window_);
    }
    if (content_) g_object_unref(content_);
    if (context_) g_object_unref(context_);
  }

  // Sets things up in dependency order: theme, web context with its scheme, content manager with
  // scripts and message handler, then the view that takes them all, then the window. Loading
  // starts last, when every handler is in place. It fails only when GTK has no settings object.
  bool build(std::string& error) {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) {
      error = "no GTK settings (the toolkit is not initialised)";
      return false;
    }
    g_object_get(settings, "gtk-application-prefer-dark-theme", &system_prefers_dark_, nullptr);
    set_theme(config_.theme);

    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", config_.storage_dir.c_str(), "base-cache-directory", config_.cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context_, config_.app_scheme.c_str(), &GtkMainWindow::on_scheme_request,
                                           this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    // A custom scheme has no special standing in WebKit by default. Registered as secure, its
    // pages are not treated as insecure content; registered as CORS-enabled, it can be the target
    // of cross-origin requests.
    webkit_security_manager_register_uri_scheme_as_secure(security, config_.app_scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, config_.app_scheme.c_str());
    // Without this the context accepts no automation session, and the view below is also created
    // as not controlled by automation.
    if (config_.automation) {
      webkit_web_context_set_automation_allowed(context_, TRUE);
      g_signal_connect(context_, "automation-started", G_CALLBACK(&GtkMainWindow::on_automation_started), this);
    }

    content_ = webkit_user_content_manager_new();
    for (const std::string& source : config_.start_scripts) {
      // The two null lists mean no allow list and no block list, so the script is injected
      // whatever the address of the top frame.
      WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content_, script);
      webkit_user_script_unref(script);
    }
    // The signal is connected before the handler is registered, so no message can arrive without a
    // receiver.
    g_signal_connect(content_, "script-message-with-reply-received::korvane",
                     G_CALLBACK(&GtkMainWindow::on_script_message), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, nullptr);

    WebKitSettings* web_settings = webkit_settings_new_with_settings(
        "enable-javascript", TRUE, "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically",
        FALSE, nullptr);
    // The context and the automation flag can be set only at construction, which is why the view
    // is made with g_object_new and a property list.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                         content_, "settings", web_settings, "is-controlled-by-automation",
                                         config_.automation ? TRUE : FALSE, nullptr));
    g_object_unref(web_settings);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkMainWindow::on_decide_policy), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkMainWindow::on_load_changed), this);
    g_signal_connect(view_, "close", G_CALLBACK(&GtkMainWindow::on_view_close), this);

    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), config_.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), config_.width, config_.height);
    GdkGeometry hints{};
    hints.min_width = config_.min_width;
    hints.min_height = config_.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
    // The container takes over the view's floating reference, so the view lives and dies with the
    // window and view_ is only a borrowed pointer.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    g_signal_connect(window_, "destroy", G_CALLBACK(&GtkMainWindow::on_destroy), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(&GtkMainWindow::on_window_state), this);

    webkit_web_view_load_uri(view_, config_.start_url.c_str());
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    return true;
  }

  const std::string& label() const override { return config_.label; }

  void request_focus() override {
    if (!window_ || minimized_) return;  // a minimised window stays minimised
    gtk_window_present(GTK_WINDOW(window_));
  }

  // Runs the script without waiting; with no callback given, its result and any script error are
  // dropped. The length is passed explicitly, so the text is not measured again.
  void evaluate_script(const std::string& script) override {
    if (!view_) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  // An empty theme goes back to the preference saved in build. The setting belongs to the whole
  // GTK process, not to this window alone.
  void set_theme(std::optional<Theme> theme) override {
    theme_ = theme;
    gboolean dark = theme ? (*theme == Theme::dark) : system_prefers_dark_;
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  }

  // Always gives a concrete theme: the chosen one, or else the one that follows from the saved
  // system preference.
  std::optional<Theme> theme() const override {
    if (theme_) return theme_;
    return system_prefers_dark_ ? Theme::dark : Theme::light;
  }

  void toggle_maximize() override {
    if (!window_) return;
    if (gtk_window_is_maximized(GTK_WINDOW(window_))) gtk_window_unmaximize(GTK_WINDOW(window_));
    else gtk_window_maximize(GTK_WINDOW(window_));
  }

  std::optional<nlohmann::json> query(std::string_view command) override;

 private:
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    std::string prefix = self->config_.app_scheme + "://" + self->config_.app_host;
    std::string_view rest = uri.starts_with(prefix) ? uri.substr(prefix.size()) : std::string_view("?");
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
      GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", std::string(uri).c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // With neither "?" nor "#" present, find_first_of gives npos and substr keeps the whole rest.
    std::string_view path = rest.substr(0, rest.find_first_of("?#"));
    AssetResponse asset = lookup_asset(self->frontend_, path);
    // A corrupt entry is reported as a failure and a missing one as not found, so the two can be
    // told apart in the load error.
    if (asset.status != AssetResponse::Status::ok) {
      GError* error = g_error_new(G_IO_ERROR, asset.status == AssetResponse::Status::corrupt ? G_IO_ERROR_FAILED
                                                                                               : G_IO_ERROR_NOT_FOUND,
                                  "%s: %s", asset.status == AssetResponse::Status::corrupt ? "unreadable" : "not found",
                                  std::string(path).c_str());
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The body moves to the heap because WebKit may read the stream after this function has
    // returned. GBytes points at the string without copying and deletes it when its last reference
    // goes.
    auto* body = new std::string(std::move(asset.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(response, asset.content_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
  }

  // Passes a page message to the bridge and keeps the reply open. The address is taken from the
  // view and the label from the configuration, not from the message. Returning TRUE tells WebKit
  // that the reply is handled, possibly later.
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    BridgeMessage message;
    g_autofree char* json = jsc_value_to_json(value, 0);
    message.json = json ? json : "";
    const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
    message.page_url = uri ? uri : "";
    message.window_label = self->config_.label;
    // The context and the reply are referenced because the answer may come after this callback has
    // returned, when WebKit may have let go of both.
    JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    webkit_script_message_reply_ref(reply);
    // The bridge must call this exactly once: it drops both references, so a second call would use
    // freed objects and no call would leak them. It touches WebKit objects, so it belongs on the
    // main thread.
    self->callbacks_.on_message(std::move(message), [js, reply](BridgeAnswer answer) {
      if (answer.ok) {
        // The result travels as JSON text: WebKit's own transfer of objects loses key
        // order, and rows must keep their column order.
        JSCValue* result = jsc_value_new_string(js, answer.json_or_error.c_str());
        webkit_script_message_reply_return_value(reply, result);
        g_object_unref(result);
      } else {
        webkit_script_message_reply_return_error_message(reply, answer.json_or_error.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
    return TRUE;
  }

  // TRUE means the decision was made here; FALSE leaves it to WebKit's default. Only navigation
  // actions are checked against the allowed addresses, and response decisions go to the default.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);  // links leave through the opener, never a new view
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri && is_allowed_navigation(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Committed is the point where the new document replaces the old one, so state tied to the old
  // page can be dropped then and not at the start of a load that may still fail.
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (event == WEBKIT_LOAD_COMMITTED && self->callbacks_.on_page_reset) self->callbacks_.on_page_reset();
  }

  // When the page closes itself, the window goes too; that triggers on_destroy, which does the
  // reporting.
  static void on_view_close(WebKitWebView*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    if (self->window_) gtk_widget_destroy(self->window_);
  }

  // The pointers are cleared before on_closed runs, so a call back into this object from there
  // already sees the window as gone.
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkMainWindow*>(data);
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (self->callbacks_.on_closed) self->callbacks_.on_closed();
  }

  // Keeps minimized_ current for request_focus and the is_minimized query. FALSE lets other
  // handlers see the event too.
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<GtkMainWindow*>(data)->minimized_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
  }

  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Korvane Gym");
    webkit_application_info_set_version(info, 0, 1, 3);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(&GtkMainWindow::on_automation_create_view), data);
  }

  // Hands the automation session the existing view instead of making another one, so a test drives
  // the same page the window shows.
  static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<GtkMainWindow*>(data)->view_;
  }

  WindowConfig config_;
  // Held by reference: the table must outlive the window, since requests read from it at any time.
  const EmbeddedTable& frontend_;
  WindowCallbacks callbacks_;
  // This and content_ are owned references released in the destructor, while view_ and window_ are
  // borrowed and cleared by on_destroy.
  WebKitWebContext* context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  gboolean system_prefers_dark_ = FALSE;
  // Empty while the theme follows the system.
  std::optional<Theme> theme_;
  bool minimized_ = false;
};

// GDK reports geometry in scaled units, so values are multiplied into device pixels: a width of
// 1920 at scale 2 gives 3840. A null monitor becomes JSON null, and so does a missing model name.
nlohmann::json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
          {"position", {{"x", area.x * scale}, {"y", area.y * scale}}},
          {"size", {{"width", area.width * scale}, {"height", area.height * scale}}},
          {"scaleFactor", scale}};
}

// The label, theme and title are answered even after the window is gone. For the rest, JSON null
// means there is no window, whereas an empty optional at the end means the command is unknown.
std::optional<nlohmann::json> GtkMainWindow::query(std::string_view command) {
  if (command == "get_all_windows") return nlohmann::json::array({config_.label});
  if (command == "theme") return theme() == Theme::dark ? "dark" : "light";
  if (command == "title") return window_ ? nlohmann::json(gtk_window_get_title(GTK_WINDOW(window_))) : "";
  if (!window_) return nlohmann::json(nullptr);
  GtkWindow* window = GTK_WINDOW(window_);
  int scale = gtk_widget_get_scale_factor(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  GdkDisplay* display = gtk_widget_get_display(window_);
  if (command == "scale_factor") return scale;
  // The inner size comes from GTK, the outer one from the frame around the window. 800 by 600 at
  // scale 2 is reported as 1600 by 1200. Before the window is realised there is no GdkWindow, and
  // the outer size stays 0 by 0.
  if (command == "inner_size" || command == "outer_size") {
    int width = 0, height = 0;
    if (command == "inner_size") {
      gtk_window_get_size(window, &width, &height);
    } else if (gdk_window) {
      GdkRectangle frame;
      gdk_window_get_frame_extents(gdk_window, &frame);
      width = frame.width;
      height = frame.height;
    }
    return nlohmann::json{{"width", width * scale}, {"height", height * scale}};
  }
  // The inner position is the origin of the window's own area, the outer one the corner of its
  // frame; both stay at 0, 0 without a GdkWindow.
  if (command == "inner_position" || command == "outer_position") {
    int x = 0, y = 0;
    if (gdk_window) {
      if (command == "inner_position") {
        gdk_window_get_origin(gdk_window, &x, &y);
      } else {
        GdkRectangle frame;
        gdk_window_get_frame_extents(gdk_window, &frame);
        x = frame.x;
        y = frame.y;
      }
    }
    return nlohmann::json{{"x", x * scale}, {"y", y * scale}};
  }
  // Without a GdkWindow no state bit is set, so the fullscreen and always-on-top queries answer
  // false.
  GdkWindowState state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
  if (command == "is_fullscreen") return (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  if (command == "is_maximized") return gtk_window_is_maximized(window) != FALSE;
  if (command == "is_minimized") return minimized_;
  if (command == "is_focused") return gtk_window_is_active(window) != FALSE;
  if (command == "is_decorated") return gtk_window_get_decorated(window) != FALSE;
  // GTK has a single resizable flag, which answers both questions.
  if (command == "is_resizable" || command == "is_maximizable") return gtk_window_get_resizable(window) != FALSE;
  if (command == "is_minimizable" || command == "is_closable") return true;
  if (command == "is_visible") return gtk_widget_get_visible(window_) != FALSE;
  if (command == "is_enabled") return gtk_widget_get_sensitive(window_) != FALSE;
  if (command == "is_always_on_top") return (state & GDK_WINDOW_STATE_ABOVE) != 0;
  if (command == "current_monitor")
    return monitor_json(gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr);
  if (command == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
  if (command == "available_monitors") {
    nlohmann::json monitors = nlohmann::json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return monitors;
  }
  // The position is relative to the screen, not the window, and stays 0, 0 when the seat has no
  // pointer.
  if (command == "cursor_position") {
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return nlohmann::json{{"x", x * scale}, {"y", y * scale}};
  }
  return std::nullopt;
}

}  // namespace

// On failure the partly built window is destroyed here and the caller gets null with the reason in
// error.
std::unique_ptr<MainWindow> create_main_window(const WindowConfig& config, const EmbeddedTable& frontend,
                                               WindowCallbacks callbacks, std::string& error) {
  auto window = std::make_unique<GtkMainWindow>(config, frontend, std::move(callbacks));
  if (!window->build(error)) return nullptr;
  return window;
}

}  // namespace korvane::platform
