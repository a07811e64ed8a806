#pragma once
#include "app.h"

namespace korvane {

// The shell's `event` group: pages listen for, stop listening for and emit named events.
void register_event_commands(App& app);

}  // namespace korvane
