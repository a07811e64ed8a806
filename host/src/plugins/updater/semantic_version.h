#pragma once
// Release versions as MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD], ordered by precedence.
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct VersionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SemanticVersion {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a release
  std::string build;                    // kept, but plays no part in the order

  // Throws VersionError naming the text and what is wrong with it.
  static SemanticVersion parse(std::string_view text);
  std::string to_string() const;
};

std::weak_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
inline bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }

}  // namespace korvane
