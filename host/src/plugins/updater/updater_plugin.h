/*
 * Starts the updater plugin: the base class initializes first, then settings() is passed on to
 * register the updater commands.
 */
#pragma once
#include "app.h"
#include "updater/updater_commands.h"

namespace korvane {

class UpdaterPlugin final : public SettingsOnlyPlugin {
 public:
  UpdaterPlugin() : SettingsOnlyPlugin("updater") {}
  void initialize(App& app) override {
    SettingsOnlyPlugin::initialize(app);
    register_updater_commands(app, settings());
  }
};

}  // namespace korvane
