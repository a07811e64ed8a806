#pragma once
#include "app.h"

namespace korvane {

// The shell's `window` group: the queries, `set_theme` and `internal_toggle_maximize`.
void register_window_commands(App& app);

}  // namespace korvane
