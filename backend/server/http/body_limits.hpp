#pragma once
// How large a request body each route accepts; checked against the declared length before the body is read.
#include <cstddef>
#include <string_view>

namespace korvane {

constexpr std::size_t kLargestBodyLimit = 8u << 20;

std::size_t request_body_limit(std::string_view path);

// Routes that read nothing from a body; one announced to them is never waited for.
bool request_takes_body(std::string_view method, std::string_view path);

}  // namespace korvane
