#pragma once
// The desktop services the plugins hand work to: the default handler of an address,
// desktop notifications, the native save dialog and replacing the running process.
// The Linux build implements them in linux/desktop_services_linux.cpp.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvane::platform {

// Opens the address with the user's default handler; empty on success, else the reason.
std::string open_with_default_handler(const std::string& uri);

struct DesktopNotification {
  std::string app_name;
  std::string desktop_entry;  // the desktop file's id, so the shell can show the app's icon
  std::string title;
  std::string body;
};

// Whether a notification service answers on the user's session; may block briefly.
bool notification_service_available();
// Blocks on the session bus: call it off the main thread. Empty on success.
std::string show_notification(const DesktopNotification& notification);

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct SaveDialogRequest {
  std::string title;
  std::string default_path;  // a file name, or a full path
  std::vector<FileFilter> filters;
};

// Main thread only. `done` receives the chosen path, or nothing when the user cancelled.
void show_save_dialog(const SaveDialogRequest& request, std::function<void(std::optional<std::string>)> done);

// Replaces this process with a new run of `executable`; returns only on failure, with
// the reason.
std::string restart_process(const std::string& executable, const std::vector<std::string>& args);
[[noreturn]] void exit_process(int code);

}  // namespace korvane::platform
