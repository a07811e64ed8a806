#pragma once
// Text of the desktop entry that makes the executable the handler of a URL scheme.
#include <string>
#include <string_view>

namespace korvane {

// One Exec argument, quoted so that no character of the path is taken as syntax.
std::string desktop_exec_quote(std::string_view path);

std::string desktop_entry_text(std::string_view app_name, std::string_view executable, std::string_view mime_type);

}  // namespace korvane
