#pragma once
// Puts a verified package in place of the program file without a moment where the
// file is missing or half written.
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

struct InstallError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes the bytes beside `target`, flushes them to disk, gives them the target's
// permission bits and renames them over it. On failure the target is untouched and
// nothing is left behind.
void install_replacing(const std::string& target, std::string_view contents);

}  // namespace korvane
