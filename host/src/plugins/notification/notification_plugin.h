/*
 * Hooks the notification commands into the app at startup, once the base class has initialized
 * under "notification".
 */
#pragma once
#include "app.h"
#include "notification/notification_commands.h"

namespace korvane {

class NotificationPlugin final : public SettingsOnlyPlugin {
 public:
  NotificationPlugin() : SettingsOnlyPlugin("notification") {}
  void initialize(App& app) override {
    SettingsOnlyPlugin::initialize(app);
    register_notification_commands(app);
  }
};

}  // namespace korvane
