#include "opener/open_url_rule.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

// Each allowed pattern is a prefix followed by "*" (any rest, slashes included).
constexpr std::array<std::string_view, 4> kAllowedPrefixes = {"mailto:", "tel:", "http://", "https://"};

// The start of a long address, cut on a character boundary, for the error text.
std::string_view excerpt(std::string_view url) {
  std::size_t end = std::min<std::size_t>(url.size(), 200);
  while (end < url.size() && end > 0 && (static_cast<unsigned char>(url[end]) & 0xC0) == 0x80) --end;
  return url.substr(0, end);
}

}  // namespace

std::string open_url_refusal(std::string_view url) {
  for (std::string_view prefix : kAllowedPrefixes)
    if (url.starts_with(prefix)) return {};
  return "open_url: \"" + std::string(excerpt(url)) +
         "\" is not allowed (only mailto:, tel:, http:// and https:// addresses open)";
}

}  // namespace korvane
