#pragma once
// The running application: its context, the command bridge, the event hub, the
// plugins in registration order and the window `main` once it exists.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.h"
#include "command_bridge.h"
#include "desktop.h"
#include "event_hub.h"

namespace korvane {

class App;

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Runs in registration order while the application is built.
  virtual void initialize(App& app) = 0;
};

class App {
 public:
  App(AppContext context, std::vector<std::string> args);
  ~App();

  const AppContext& context() const { return context_; }
  const std::vector<std::string>& args() const { return args_; }
  CommandBridge& bridge() { return bridge_; }
  EventHub& events() { return events_; }

  // The plugin's settings from the context, or an empty object.
  Json plugin_settings(std::string_view plugin) const;

  void add_plugin(std::unique_ptr<Plugin> plugin);
  void initialize_plugins();
  template <class T>
  T* plugin() {
    for (auto& p : plugins_)
      if (auto* found = dynamic_cast<T*>(p.get())) return found;
    return nullptr;
  }

  // Scripts every page runs before its own (the event callbacks, link handling).
  void add_page_script(std::string script) { page_scripts_.push_back(std::move(script)); }
  const std::vector<std::string>& page_scripts() const { return page_scripts_; }

  void set_main_window(std::unique_ptr<platform::MainWindow> window) { window_ = std::move(window); }
  platform::MainWindow* window(std::string_view label);
  void drop_main_window() { window_.reset(); }

 private:
  AppContext context_;
  std::vector<std::string> args_;
  CommandBridge bridge_;
  EventHub events_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<std::string> page_scripts_;
  std::unique_ptr<platform::MainWindow> window_;
};

}  // namespace korvane

namespace korvane {

// A plugin whose commands this build does not provide yet: it keeps its settings, and
// the bridge answers its permitted commands "not supported on this platform".
class SettingsOnlyPlugin : public Plugin {
 public:
  explicit SettingsOnlyPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  void initialize(App& app) override { settings_ = app.plugin_settings(name_); }
  const Json& settings() const { return settings_; }

 private:
  std::string name_;
  Json settings_;
};

}  // namespace korvane
