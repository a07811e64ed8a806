// Lines are taken as they stand, without quoting or expansion, so a secret is read exactly as written.
#include "config/env_file.hpp"

#include <fstream>

namespace korvane {

std::optional<std::map<std::string, std::string>> read_env_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

}  // namespace korvane
