/*
 * Ties the bridge, event hub, plugins and single window together: events look the window up by
 * label when they are delivered, so a script for a missing or differently labelled window is
 * dropped.
 */
#include "app.h"

namespace korvane {

App::App(AppContext context, std::vector<std::string> args)
    : context_(std::move(context)),
      args_(std::move(args)),
      bridge_(platform::post_to_main, 2),
      events_([this](std::string_view label, const std::string& script) {
        if (auto* target = window(label)) target->evaluate_script(script);
      }) {
  add_page_script(kEventsPageScript);
}

// The window goes before the plugins, so it is destroyed while they and the bridge still exist.
App::~App() {
  window_.reset();
  plugins_.clear();
}

Json App::plugin_settings(std::string_view plugin) const {
  auto found = context_.plugin_settings.find(std::string(plugin));
  return found == context_.plugin_settings.end() ? Json::object() : *found;
}

void App::add_plugin(std::unique_ptr<Plugin> plugin) { plugins_.push_back(std::move(plugin)); }

void App::initialize_plugins() {
  for (auto& plugin : plugins_) plugin->initialize(*this);
}

platform::MainWindow* App::window(std::string_view label) {
  return window_ && window_->label() == label ? window_.get() : nullptr;
}

}  // namespace korvane
