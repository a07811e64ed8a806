/*
 * Parses version texts strictly, writes them back and orders them by semantic version precedence.
 * Parsing cuts the text from the right into build metadata, pre-release and the three core
 * numbers, and throws VersionError on the first part that breaks a rule. The comparison relies on
 * what parsing enforces, above all that numeric pre-release identifiers have no leading zeros.
 */
#include "updater/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace korvane {

namespace {

// False for an empty text, so a missing number such as the middle one in "1..3" is refused by
// numeric_part.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Empty parts are kept for the callers to reject: "a..b" gives three parts and "" gives one empty
// part. The parts are views into the caller's text.
std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

[[noreturn]] void bad(std::string_view text, const std::string& why) {
  throw VersionError("invalid version \"" + std::string(text) + "\": " + why);
}

// Accepts "0" but not "01". The digits are checked beforehand, so the remaining failure of
// from_chars is a value beyond 64 bits, such as 18446744073709551616.
std::uint64_t numeric_part(std::string_view text, std::string_view part, const char* name) {
  if (!all_digits(part)) bad(text, std::string(name) + " must be a number");
  if (part.size() > 1 && part[0] == '0') bad(text, std::string(name) + " has a leading zero");
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (error != std::errc() || end != part.data() + part.size()) bad(text, std::string(name) + " is too large");
  return value;
}

}  // namespace

SemanticVersion SemanticVersion::parse(std::string_view text) {
  SemanticVersion version;
  std::string_view rest = text;
  // Build metadata goes first because it may contain hyphens, which would otherwise be taken for
  // the start of a pre-release. "1.2.3-rc.1+b-5" gives build "b-5", pre-release "rc" and "1", and
  // core "1.2.3".
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    for (std::string_view id : split_dots(build))
      if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char))
        bad(text, "build metadata must be dot-separated [0-9A-Za-z-] identifiers");
    version.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the first hyphen separates; later ones belong to the identifiers, so "1.0.0-x-y" has the
  // single identifier "x-y".
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (std::string_view id : split_dots(rest.substr(dash + 1))) {
      if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char))
        bad(text, "pre-release must be dot-separated [0-9A-Za-z-] identifiers");
      // The comparison orders numeric identifiers by length first, which would go wrong if "01"
      // could get in.
      if (all_digits(id) && id.size() > 1 && id[0] == '0') bad(text, "numeric pre-release identifier has a leading zero");
      version.prerelease.emplace_back(id);
    }
    rest = rest.substr(0, dash);
  }
  std::vector<std::string_view> core = split_dots(rest);
  if (core.size() != 3) bad(text, "expected MAJOR.MINOR.PATCH");
  version.major = numeric_part(text, core[0], "major");
  version.minor = numeric_part(text, core[1], "minor");
  version.patch = numeric_part(text, core[2], "patch");
  return version;
}

std::string SemanticVersion::to_string() const {
  std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < prerelease.size(); ++i) text += (i == 0 ? "-" : ".") + prerelease[i];
  if (!build.empty()) text += "+" + build;
  return text;
}

// The ordering is weak because versions that differ only in build metadata compare as equivalent
// without being identical.
std::weak_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
  // A release ranks above any of its pre-releases.
  if (a.prerelease.empty() != b.prerelease.empty())
    return a.prerelease.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (std::size_t i = 0; i < std::min(a.prerelease.size(), b.prerelease.size()); ++i) {
    const std::string& x = a.prerelease[i];
    const std::string& y = b.prerelease[i];
    bool x_numeric = all_digits(x), y_numeric = all_digits(y);
    if (x_numeric && y_numeric) {
      // Comparing digits as text avoids any overflow for long identifiers: "9" is shorter than
      // "10" and so ranks lower, while "10" and "12" have equal length and compare character by
      // character.
      if (x.size() != y.size()) return x.size() <=> y.size();  // no leading zeros, so length orders
      if (auto c = x <=> y; c != 0) return c;
    } else if (x_numeric != y_numeric) {
      // A numeric identifier ranks below one with letters or hyphens, so 1.0.0-1 comes before
      // 1.0.0-alpha.
      return x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = x <=> y; c != 0) {
      return c;
    }
  }
  // When all shared identifiers are equal, the longer list ranks higher: 1.0.0-alpha comes before
  // 1.0.0-alpha.1.
  return a.prerelease.size() <=> b.prerelease.size();
}

}  // namespace korvane
