#pragma once
// Reads the gateway's env file (the keys --init-env writes, plus optional settings).
#include <map>
#include <optional>
#include <string>

namespace korvane {

// KEY=VALUE lines; blank lines and lines starting with '#' are skipped.
std::optional<std::map<std::string, std::string>> read_env_file(const std::string& path);

}  // namespace korvane
