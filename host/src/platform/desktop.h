#pragma once
// What the host needs from the desktop: the toolkit's main loop, the one window with
// its web view, per-user folders, threads with a given stack and URL-scheme
// registration. The Linux build implements it in linux/; nothing else sees the toolkit.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "embedded_table.h"

namespace korvane::platform {

// Starts the toolkit; false (with a reason) when there is no display to open.
bool init_toolkit(int& argc, char**& argv, std::string& error);
void run_main_loop();
void quit_main_loop();
// Safe from any thread; runs the job on the main loop.
void post_to_main(std::function<void()> job);

// Runs `job` on a new thread with the given stack size and waits for it.
bool run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& job,
                              std::string& error);

struct UserFolders {
  std::string config;   // settings and the database live under here
  std::string data;     // web view storage
  std::string cache;
  std::string runtime;  // lock and hand-off socket
};
UserFolders user_folders();
std::optional<std::string> current_executable();
std::optional<std::string> current_directory();
// The process's own arguments, program path first.
std::vector<std::string> command_line();

// Makes this executable the current user's handler of "<scheme>:" links; empty on success.
std::string register_url_scheme(std::string_view scheme, std::string_view identifier, std::string_view app_name,
                                std::string_view executable);

enum class Theme { light, dark };

struct WindowConfig {
  std::string label;
  std::string title;
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  std::string start_url;
  std::string app_scheme;           // served from `frontend`
  std::string app_host;
  std::optional<Theme> theme;       // nothing: follow the system
  bool automation = false;
  std::string storage_dir;          // persistent web view data
  std::string cache_dir;
  std::vector<std::string> start_scripts;  // run in the top frame before any page script
};

// A page message and the way to answer it. `page_url` is what the web view shows,
// never what the page claims.
struct BridgeMessage {
  std::string json;
  std::string page_url;
  std::string window_label;
};
struct BridgeAnswer {
  bool ok;
  std::string json_or_error;
};
using BridgeHandler = std::function<void(BridgeMessage, std::function<void(BridgeAnswer)>)>;

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual const std::string& label() const = 0;
  // Asks for focus without showing, restoring or moving a minimised window.
  virtual void request_focus() = 0;
  virtual void evaluate_script(const std::string& script) = 0;
  virtual void set_theme(std::optional<Theme> theme) = 0;
  virtual std::optional<Theme> theme() const = 0;
  // Answers the window group's queries; nothing for one this platform lacks.
  virtual std::optional<nlohmann::json> query(std::string_view command) = 0;
  virtual void toggle_maximize() = 0;
};

struct WindowCallbacks {
  BridgeHandler on_message;
  std::function<void()> on_page_reset;  // a new page replaced the old one
  std::function<void()> on_closed;      // the window is gone
};

std::unique_ptr<MainWindow> create_main_window(const WindowConfig& config, const EmbeddedTable& frontend,
                                               WindowCallbacks callbacks, std::string& error);

// Sets the icons every window takes by default, from PNG bytes.
bool set_default_window_icons(const std::vector<std::string>& png_images, std::string& error);

}  // namespace korvane::platform
