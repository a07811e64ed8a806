/*
 * Checks the argument count, then the scheme against the list, and only then serialises the
 * address; an extra argument after the address is enough for a refusal.
 */
#include "deep_link.h"

#include <algorithm>

#include "url.h"

namespace korvane {

std::optional<std::string> accept_deep_link(std::span<const std::string> args,
                                            std::span<const std::string> schemes) {
  if (schemes.empty() || args.size() != 2) return std::nullopt;
  std::optional<std::string> scheme = url_scheme(args[1]);
  if (!scheme || std::find(schemes.begin(), schemes.end(), *scheme) == schemes.end()) return std::nullopt;
  return serialize_non_special_url(args[1]);
}

}  // namespace korvane
