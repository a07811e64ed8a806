// GIO's default handlers, freedesktop notifications through libnotify, the save dialog
// as GtkFileChooserNative (the portal where one is in use) and execv.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libnotify/notify.h>
#include <unistd.h>

#include "desktop_services.h"

namespace korvane::platform {

namespace {

// Copies the message before g_clear_error frees it and resets the caller's pointer to null. The
// fallback text is used when no error object was set.
std::string take_error(GError*& error, const char* fallback) {
  std::string text = error ? error->message : fallback;
  g_clear_error(&error);
  return text;
}

// libnotify keeps global state; one caller at a time.
std::mutex notify_mutex;

// Initialises the library once per process, so the name given by the first successful call stays
// in force and later names are ignored. The caller holds notify_mutex.
bool ensure_notify(const std::string& app_name) {
  if (notify_is_initted()) return true;
  return notify_init(app_name.empty() ? "korvane" : app_name.c_str());
}

// Picks the active visible top-level window, or else the last visible one in the list. Returns
// null when there is none, and the dialog then has no parent.
GtkWindow* dialog_parent() {
  GtkWindow* parent = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
      parent = window;
      if (gtk_window_is_active(window)) break;
    }
  }
  // Frees only the list cells; the windows still belong to GTK.
  g_list_free(windows);
  return parent;
}

// Ends what show_save_dialog began: it passes on the result, then frees the heap-held callback and
// drops the dialog reference, so it must run once per dialog.
void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* done = static_cast<std::function<void(std::optional<std::string>)>*>(data);
  std::optional<std::string> chosen;
  // Any other response leaves the optional empty, which the callback reads as a cancel.
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* filename = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (filename) {
      g_autofree char* utf8 = g_filename_to_utf8(filename, -1, nullptr, nullptr, nullptr);
      if (utf8) chosen = std::string(utf8);
    }
  }
  (*done)(std::move(chosen));
  delete done;
  g_object_unref(dialog);
}

}  // namespace

std::string open_with_default_handler(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
  return take_error(error, "no handler could open the address");
}

// The bus call waits at most 5000 ms for the reply. The mutex is held throughout, so a
// show_notification on another thread waits as well.
bool notification_service_available() {
  std::lock_guard lock(notify_mutex);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  // Asks for the server's identity, which also starts an activatable one.
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                "org.freedesktop.Notifications", "GetServerInformation", nullptr,
                                                nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

std::string show_notification(const DesktopNotification& notification) {
  std::lock_guard lock(notify_mutex);
  if (!ensure_notify(notification.app_name)) return "cannot start the desktop notification library";
  NotifyNotification* shown =
      notify_notification_new(notification.title.c_str(), notification.body.c_str(), nullptr);
  // The new variant has a floating reference which the hint takes over, so it is not released
  // here.
  if (!notification.desktop_entry.empty())
    notify_notification_set_hint(shown, "desktop-entry", g_variant_new_string(notification.desktop_entry.c_str()));
  GError* error = nullptr;
  bool ok = notify_notification_show(shown, &error);
  g_object_unref(shown);
  return ok ? std::string() : take_error(error, "the notification service did not answer");
}

void show_save_dialog(const SaveDialogRequest& request, std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(request.title.empty() ? "Save File" : request.title.c_str(), dialog_parent(),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);

  if (!request.default_path.empty()) {
    g_autofree char* local = g_filename_from_utf8(request.default_path.c_str(), -1, nullptr, nullptr, nullptr);
    // An absolute path is split: "/home/user/report.csv" opens "/home/user" with "report.csv"
    // filled in. A bare "report.csv" takes the other branch and sets only the name.
    if (local && g_path_is_absolute(local)) {
      g_autofree char* folder = g_path_get_dirname(local);
      g_autofree char* name = g_path_get_basename(local);
      gtk_file_chooser_set_current_folder(chooser, folder);
      g_autofree char* utf8_name = g_filename_to_utf8(name, -1, nullptr, nullptr, nullptr);
      if (utf8_name) gtk_file_chooser_set_current_name(chooser, utf8_name);
    } else {
      gtk_file_chooser_set_current_name(chooser, request.default_path.c_str());
    }
  }
  for (const FileFilter& wanted : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, wanted.name.c_str());
    // GTK matches by glob, so "csv" becomes "*.csv".
    for (const std::string& extension : wanted.extensions)
      gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }

  // The dialog is shown without waiting, so the callback has to outlive this call;
  // on_dialog_response deletes it.
  auto* callback = new std::function<void(std::optional<std::string>)>(std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

std::string restart_process(const std::string& executable, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = executable;
  argv.push_back(program.data());
  // The first argument is the old program path and is dropped, because argv already starts with
  // the executable: {"app", "--x"} leaves {"--x"}. A list of one or none leaves nothing.
  std::vector<std::string> rest(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  // argv points into the strings of rest, so rest must not change or go away before execv.
  for (std::string& arg : rest) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // A successful execv discards the process image along with any buffered stdio output, so it is
  // flushed first.
  std::fflush(nullptr);
  ::execv(program.c_str(), argv.data());
  return "cannot start " + executable + ": " + std::strerror(errno);
}

void exit_process(int code) {
  // _exit runs no atexit handlers or static destructors and does not flush stdio, hence the flush
  // by hand.
  std::fflush(nullptr);
  ::_exit(code);
}

}  // namespace korvane::platform
