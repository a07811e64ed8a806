#pragma once
#include <memory>

#include "app.h"
#include "dialog/dialog_plugin.h"
#include "fs/write_text_file_command.h"

namespace korvane {

class FsPlugin final : public SettingsOnlyPlugin {
 public:
  FsPlugin() : SettingsOnlyPlugin("fs") {}
  void initialize(App& app) override {
    SettingsOnlyPlugin::initialize(app);
    // Without the dialog plugin no path is ever chosen, so nothing can be written.
    DialogPlugin* dialog = app.plugin<DialogPlugin>();
    register_write_text_file_command(app, dialog ? dialog->saved_paths() : std::make_shared<SavedPathRegistry>());
  }
};

}  // namespace korvane
