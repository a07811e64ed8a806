#pragma once
#include "app.h"

namespace korvane {

// The body's click handler: an external link with target "_blank" opens with the system
// handler through `plugin:shell|open`.
class ShellPlugin final : public SettingsOnlyPlugin {
 public:
  ShellPlugin() : SettingsOnlyPlugin("shell") {}
  void initialize(App& app) override;
};

}  // namespace korvane
