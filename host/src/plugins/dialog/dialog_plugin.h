#pragma once
#include <memory>

#include "app.h"
#include "dialog/save_dialog_command.h"
#include "fs/saved_path_registry.h"

namespace korvane {

// Owns the paths chosen in the save dialog, which the fs plugin may write.
class DialogPlugin final : public SettingsOnlyPlugin {
 public:
  DialogPlugin() : SettingsOnlyPlugin("dialog") {}
  void initialize(App& app) override {
    SettingsOnlyPlugin::initialize(app);
    register_save_dialog_command(app, saved_paths_);
  }
  const std::shared_ptr<SavedPathRegistry>& saved_paths() const { return saved_paths_; }

 private:
  std::shared_ptr<SavedPathRegistry> saved_paths_ = std::make_shared<SavedPathRegistry>();
};

}  // namespace korvane
