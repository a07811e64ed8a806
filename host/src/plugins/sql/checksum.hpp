#pragma once

#include <string>
#include <string_view>

namespace korvane::sql {

// Lower-case hex SHA-256 of the exact bytes given.
std::string sha256_hex(std::string_view bytes);

}  // namespace korvane::sql
