#pragma once
// The rows of an insert's JSON body, as far as its statement depends on them: which keys each one carries.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct BodyRows {
  bool valid = false;  // well-formed JSON, an object or an array, nested no deeper than kMaxJsonDepth
  bool array = false;
  std::size_t count = 0;  // an object body is one row
  bool all_objects = true;
  std::vector<std::string> keys;           // every row's keys together: as first seen in the text, sorted in a document
  std::vector<std::size_t> rows_with_key;  // how many rows carry keys[i]

  bool every_row_has(const std::vector<std::string>& columns) const;
};

// Reads `text` without building the document: a batch of thousands of rows is only walked once.
BodyRows read_body_rows(std::string_view text);
// The same of a body already parsed.
BodyRows body_rows(const nlohmann::json& body);

}  // namespace korvane
