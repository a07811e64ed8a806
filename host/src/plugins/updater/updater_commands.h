#pragma once
#include "app.h"

namespace korvane {

// `plugin:updater|check` and `plugin:updater|download_and_install`, with the endpoint
// and public key of the updater's settings.
void register_updater_commands(App& app, const Json& settings);

}  // namespace korvane
