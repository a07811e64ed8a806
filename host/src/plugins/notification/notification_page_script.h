#pragma once
#include <string>
#include <string_view>

namespace korvane {

// Replaces the page's `Notification`: constructing one sends `notify`, its permission
// request sends `request_permission`; `permission` starts as given.
std::string notification_page_script(std::string_view initial_permission);

}  // namespace korvane
