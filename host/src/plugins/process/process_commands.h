#pragma once
#include "app.h"

namespace korvane {

// `plugin:process|restart` (a new run of the program file this run started from) and
// `plugin:process|exit`.
void register_process_commands(App& app);

}  // namespace korvane
