#pragma once
// Whether two documents are the same down to each number's kind and each key's place; a zero read
// from "-0" may be signed or unsigned.
#include <nlohmann/json.hpp>

namespace korvane::testing {

inline bool same_json_document(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b) {
  if (a.is_number_integer() && b.is_number_integer() && a == 0 && b == 0) return true;
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!same_json_document(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
      if (x.key() != y.key() || !same_json_document(x.value(), y.value())) return false;
    return true;
  }
  return a.dump() == b.dump();
}

}  // namespace korvane::testing
