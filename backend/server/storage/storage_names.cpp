// Names are checked against the characters they may hold, never against known bad ones, so no encoding widens them.
#include "storage/storage_names.hpp"

#include <algorithm>
#include <cctype>

namespace korvane {

// Checks object names and bucket ids against the characters and lengths they may have, and reduces
// a Content-Type value to its bare media type. The functions share no state. An object name is
// walked one slash-separated segment at a time and refused at the first bad one.
bool valid_object_name(std::string_view name) {
  if (name.empty() || name.size() > 1024) return false;
  std::size_t start = 0;
  for (;;) {
    auto end = name.find('/', start);
    auto segment = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A leading, trailing or doubled slash yields an empty segment: "a/" passes "a", then fails on
    // "".
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (unsigned char c : segment) {
      if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) return false;
    }
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool valid_bucket_id(std::string_view bucket) {
  if (bucket.empty() || bucket.size() > 63) return false;
  return std::all_of(bucket.begin(), bucket.end(), [](unsigned char c) {
    return std::islower(c) || std::isdigit(c) || c == '-' || c == '_';
  });
}

std::string media_type(std::string_view content_type) {
  auto semi = content_type.find(';');
  // Without a semicolon semi is npos, so substr keeps the whole value.
  auto type = content_type.substr(0, semi);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  std::string out(type);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace korvane
