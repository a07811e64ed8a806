#include "opener/open_url_rule.h"

#include <array>

namespace korvane {

namespace {

// Each allowed pattern is a prefix followed by "*" (any rest, slashes included).
constexpr std::array<std::string_view, 4> kAllowedPrefixes = {"mailto:", "tel:", "http://", "https://"};

}  // namespace

std::string open_url_refusal(std::string_view url) {
  for (std::string_view prefix : kAllowedPrefixes)
    if (url.starts_with(prefix)) return {};
  return "open_url: \"" + std::string(url.substr(0, 200)) +
         "\" is not allowed (only mailto:, tel:, http:// and https:// addresses open)";
}

}  // namespace korvane
