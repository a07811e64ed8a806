#pragma once
#include "app.h"

namespace korvane {

// `plugin:shell|open`: the shell's address rule, then the system's default handler.
void register_shell_open_command(App& app);

}  // namespace korvane
