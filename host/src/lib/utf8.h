#pragma once
#include <string>
#include <string_view>

namespace korvane {

// Copies the text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

}  // namespace korvane
