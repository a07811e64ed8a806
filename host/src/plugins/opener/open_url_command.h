#pragma once
#include "app.h"

namespace korvane {

// `plugin:opener|open_url`: the allow list, then the system's default handler.
void register_open_url_command(App& app);

}  // namespace korvane
