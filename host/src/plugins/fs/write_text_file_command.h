#pragma once
#include <memory>

#include "app.h"
#include "fs/saved_path_registry.h"

namespace korvane {

// `plugin:fs|write_text_file`: the body as the file's bytes, to a path the save dialog
// returned in this run (each such path once).
void register_write_text_file_command(App& app, std::shared_ptr<SavedPathRegistry> saved_paths);

}  // namespace korvane
