// The baseline the host is measured against: a plain GTK window with one WebKit view that
// serves the built front-end from disk on a secure custom scheme and answers script
// messages with as little work as WebKit allows. Drivable by WebKitWebDriver.
//
//   bare-webview <front-end folder> [--automation]
//
// Script messages on the "korvane" handler ({command, args}):
//   plugin:app|version  -> "\"0.1.3\""
//   plugin:bench|hold   -> keeps args.text, answers "null"
//   plugin:bench|held   -> the kept text
//   anything else       -> rejected, as a window without native commands would
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kScheme = "korvane";
constexpr const char* kOrigin = "korvane://app";

// State shared by the callbacks, which receive it as their untyped data pointer. held starts as
// the JSON text null, so asking for it before anything was kept still gives a valid answer.
struct Bare {
  std::string root;
  std::string held = "null";
  WebKitWebView* view = nullptr;
};

const char* content_type(std::string_view path) {
  struct Type {
    const char* suffix;
    const char* type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},  {".js", "text/javascript"}, {".mjs", "text/javascript"}, {".css", "text/css"},
      {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"}, {".ico", "image/x-icon"},
      {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".txt", "text/plain"},
  };
  // The comparison is case-sensitive, and no suffix in the table is the ending of another, so the
  // order of the entries does not matter.
  for (const Type& t : kTypes)
    if (path.ends_with(t.suffix)) return t.type;
  return "application/octet-stream";
}

void finish_with_file(WebKitURISchemeRequest* request, const std::string& file, const char* type) {
  char* data = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // On failure GLib fills in error. The request is finished with it, and freeing it stays with
  // this function.
  if (!g_file_get_contents(file.c_str(), &data, &size, &error)) {
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The stream takes over the buffer and releases it with g_free, so data must not be freed here.
  GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  // The request holds its own references by now, so dropping these two does not cut the transfer
  // short.
  g_object_unref(response);
  g_object_unref(stream);
}

// Files straight from disk; unknown paths get index.html, as a single-page app expects.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  std::string file = bare->root + std::string(path);
  // Two dots anywhere in the path count, even inside a file name: "/a..b.js" gets index.html too.
  bool safe = path.find("..") == std::string_view::npos;
  // The fallback is sent with status 200, so a missing script or image arrives as HTML and not as
  // an error.
  if (!safe || !g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) {
    finish_with_file(request, bare->root + "/index.html", "text/html");
    return;
  }
  finish_with_file(request, file, content_type(path));
}

// Gives an empty string when the value is no object or the property is missing or not a string.
// Callers cannot tell these cases from a property that is really empty.
std::string string_property(JSCValue* object, const char* name) {
  if (!jsc_value_is_object(object)) return {};
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s;
    g_free(s);
  }
  // The getter returns a new reference, which has to be dropped whether or not the property was a
  // string.
  g_object_unref(value);
  return text;
}

// Each path sends exactly one reply and returns TRUE, which tells WebKit the message was handled.
// A message without a usable command yields an empty name and ends in the rejection.
gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* bare = static_cast<Bare*>(data);
  JSCContext* js = jsc_value_get_context(value);
  std::string command = string_property(value, "command");
  const char* answer = nullptr;
  if (command == "plugin:app|version") {
    // The inner quotes are part of the answer: replies are JSON text, which the page still has to
    // parse.
    answer = "\"0.1.3\"";
  } else if (command == "plugin:bench|hold") {
    // Reading a property here is fine because a command was found, which means value is an object.
    JSCValue* args = jsc_value_object_get_property(value, "args");
    bare->held = string_property(args, "text");
    g_object_unref(args);
    answer = "null";
  } else if (command == "plugin:bench|held") {
    // The pointer refers to the kept string itself. It stays valid because nothing changes held
    // before the result is made from it.
    answer = bare->held.c_str();
  }
  if (!answer) {
    std::string error = command + ": not supported on this platform";
    webkit_script_message_reply_return_error_message(reply, error.c_str());
    return TRUE;
  }
  JSCValue* result = jsc_value_new_string(js, answer);
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  return TRUE;
}

// Hands the driver the one existing view instead of opening another. The view must have been
// created as controlled by automation.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Bare*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "bare-webview");
  webkit_application_info_set_version(info, 0, 1, 3);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // data is passed on unchanged, so the handler reads the view from the shared state when the
  // driver asks for it.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), data);
}

// The fallback is appended directly to the home folder and therefore has to begin with a slash.
std::string user_folder(const char* variable, const char* fallback) {
  const char* value = g_getenv(variable);
  // A variable that is set but empty counts as unset, as the XDG base directory rules ask.
  if (value && *value) return value;
  return std::string(g_get_home_dir()) + fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    g_printerr("usage: %s <front-end folder> [--automation]\n", argv[0]);
    return 2;
  }
  // The option is recognised only as the second argument and only in this exact spelling. Anything
  // else is ignored.
  bool automation = argc > 2 && std::strcmp(argv[2], "--automation") == 0;
  gtk_init(&argc, &argv);

  // Lives on the stack of main while the callbacks hold raw pointers to it. That works because
  // they run from the main loop, which ends before main returns.
  Bare bare;
  bare.root = argv[1];
  std::string data_dir = user_folder("XDG_DATA_HOME", "/.local/share") + "/bare-webview";
  std::string cache_dir = user_folder("XDG_CACHE_HOME", "/.cache") + "/bare-webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  // The context keeps its own reference to the data manager.
  g_object_unref(data);
  // The scheme has to be registered before the first page load, or WebKit would not know how to
  // fetch the start address.
  webkit_web_context_register_uri_scheme(context, kScheme, on_scheme_request, &bare, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Without this the page would not count as a secure context, and web features reserved for those
  // would be missing.
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &bare);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The part after the double colon is the handler name and must match the name registered next.
  // Connecting first means no message can arrive without a listener.
  g_signal_connect(content, "script-message-with-reply-received::korvane", G_CALLBACK(on_script_message), &bare);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "korvane", nullptr);

  // These properties can be set only while the view is being constructed, so the context and the
  // content manager must be ready by now.
  bare.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                           content, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                           nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare-webview");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(bare.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The swapped form passes the window as the first argument, so a page that closes itself
  // destroys the whole window. That in turn ends the main loop through the destroy handler above.
  g_signal_connect_swapped(bare.view, "close", G_CALLBACK(gtk_widget_destroy), window);

  std::string start = std::string(kOrigin) + "/index.html";
  webkit_web_view_load_uri(bare.view, start.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  // These release the references main got when it created the two objects. The view held its own
  // while it existed.
  g_object_unref(content);
  g_object_unref(context);
  return 0;
}
