/*
 * Hooks the restart and exit commands into the app once the base class has initialized under
 * "process".
 */
#pragma once
#include "app.h"
#include "process/process_commands.h"

namespace korvane {

class ProcessPlugin final : public SettingsOnlyPlugin {
 public:
  ProcessPlugin() : SettingsOnlyPlugin("process") {}
  void initialize(App& app) override {
    SettingsOnlyPlugin::initialize(app);
    register_process_commands(app);
  }
};

}  // namespace korvane
