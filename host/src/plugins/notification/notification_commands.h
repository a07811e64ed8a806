#pragma once
#include "app.h"

namespace korvane {

// `plugin:notification|is_permission_granted`, `request_permission` and `notify`, and the
// page's replaced `Notification` object that sends them.
void register_notification_commands(App& app);

}  // namespace korvane
