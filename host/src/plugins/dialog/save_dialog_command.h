#pragma once
#include <memory>

#include "app.h"
#include "fs/saved_path_registry.h"

namespace korvane {

// `plugin:dialog|save`: the native save dialog; every path it returns may be written once.
void register_save_dialog_command(App& app, std::shared_ptr<SavedPathRegistry> saved_paths);

}  // namespace korvane
