#pragma once
#include "app.h"

namespace korvane {

// The shell's `app` group: identity and version queries.
void register_app_commands(App& app);

}  // namespace korvane
