#pragma once
// The text a second launch hands to the running instance:
// working directory, "|", the arguments joined with "|", one NUL byte.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct Handoff {
  std::string cwd;
  std::vector<std::string> args;  // program path first
};

std::string encode_handoff(std::string_view cwd, std::span<const std::string> args);

// Reads up to the first NUL (or the end), replaces invalid UTF-8 and splits at every "|".
Handoff parse_handoff(std::string_view message);

}  // namespace korvane
