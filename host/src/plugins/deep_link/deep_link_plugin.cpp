/*
 * Keeps the latest accepted link and announces it as an event. `initialize` has to load the
 * schemes before it passes the start arguments to `handle_args`, which matches against them.
 */
#include "deep_link_plugin.h"

#include "app_identity.h"
#include "deep_link.h"

namespace korvane {

void DeepLinkPlugin::initialize(App& app) {
  app_ = &app;
  Json settings = app.plugin_settings(name());
  if (auto desktop = settings.find("desktop"); desktop != settings.end() && desktop->contains("schemes"))
    for (const auto& scheme : (*desktop)["schemes"]) schemes_.push_back(scheme.get<std::string>());
  handle_args(app.args());  // no page exists yet, so this only records the link
}

void DeepLinkPlugin::handle_args(const std::vector<std::string>& args) {
  std::optional<std::string> url = accept_deep_link(args, schemes_);
  if (!url) return;
  {
    // Guards `current_` only and ends before the emit, so a listener may call `current_links`
    // without deadlock.
    std::lock_guard lock(mutex_);
    current_ = {*url};
  }
  if (app_) app_->events().emit(kDeepLinkEvent, Json::array({*url}));
}

std::vector<std::string> DeepLinkPlugin::current_links() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace korvane
