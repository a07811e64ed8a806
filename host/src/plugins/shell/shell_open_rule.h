#pragma once
// Which targets `plugin:shell|open` may hand to the system handler.
#include <string>
#include <string_view>

namespace korvane {

inline constexpr std::string_view kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// Empty when the target may open; otherwise the caller's error text.
std::string shell_open_refusal(std::string_view target);

}  // namespace korvane
