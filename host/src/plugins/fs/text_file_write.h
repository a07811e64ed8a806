#pragma once
// Writes a whole text file in one call, replacing what was there.
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

struct FileWriteError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The bytes are written as given (the caller's UTF-8); throws FileWriteError with the
// system's reason.
void write_text_file(const std::string& path, std::string_view contents);

}  // namespace korvane
