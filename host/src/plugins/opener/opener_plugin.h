#pragma once
#include "app.h"

namespace korvane {

// Link-click interception: a link opened in a new window, or clicked with Ctrl or Shift,
// goes to `open_url` instead of navigating the web view.
class OpenerPlugin final : public SettingsOnlyPlugin {
 public:
  OpenerPlugin() : SettingsOnlyPlugin("opener") {}
  void initialize(App& app) override;
};

}  // namespace korvane
