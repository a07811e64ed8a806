// Only the keys of each row are kept; values are checked by the parser and left to the database.
#include "rest/body_rows.hpp"

#include "http/request_json.hpp"

#include <unordered_map>

namespace korvane {
namespace {

// Learns the shape of an insert body: one object or an array, how many rows, and how many of them
// carry each key. read_body_rows takes this from parser events through ShapeReader, body_rows from
// a parsed document, and both feed RowKeys, which fills the key lists of the shared BodyRows. Both
// raise count before passing on a row's keys, because count doubles as the row number.
class RowKeys {
 public:
  explicit RowKeys(BodyRows& rows) : rows_(rows) {}

  // A new row begins at `row` (numbered from 1).
  void key(const std::string& name, std::size_t row) {
    auto [it, fresh] = index_.try_emplace(name, rows_.keys.size());
    if (fresh) {
      rows_.keys.push_back(name);
      rows_.rows_with_key.push_back(0);
      counted_in_.push_back(0);
    }
    std::size_t i = it->second;
    if (counted_in_[i] != row) {  // a key repeated within one row counts once
      counted_in_[i] = row;
      ++rows_.rows_with_key[i];
    }
  }

 private:
  BodyRows& rows_;
  std::unordered_map<std::string, std::size_t> index_;
  // Runs parallel to the keys in rows_ and holds the last row counted for each; 0 can mean none
  // yet because rows start at 1.
  std::vector<std::size_t> counted_in_;
};

class ShapeReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit ShapeReader(BodyRows& rows) : rows_(rows), keys_(rows) {}

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override {
    if (!open()) return false;
    if (depth_ == 1) rows_.count = 1;
    else if (depth_ == 2 && rows_.array) ++rows_.count;
    return true;
  }
  bool end_object() override { return --depth_, true; }
  bool start_array(std::size_t) override {
    if (!open()) return false;
    if (depth_ == 1) rows_.array = true;
    else if (depth_ == 2 && rows_.array) ++rows_.count, rows_.all_objects = false;
    return true;
  }
  bool end_array() override { return --depth_, true; }
  bool key(string_t& name) override {
    // A row's own keys sit at depth 2 in an array body and at depth 1 in an object body.
    // [{"a":{"b":1}},{"a":2}] therefore yields only a, carried by 2 rows.
    if (depth_ == (rows_.array ? 2 : 1)) keys_.key(name, rows_.count);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  bool scalar_at_top() const { return scalar_at_top_; }

 private:
  // A false from a callback stops the parser, so text nested past the limit ends up not valid.
  bool open() { return ++depth_ <= kMaxJsonDepth; }
  // A scalar directly in the top array is a row but no object: [5,{"a":1}] counts 2 rows and
  // clears all_objects.
  bool value() {
    if (depth_ == 0) scalar_at_top_ = true;
    else if (depth_ == 1 && rows_.array) ++rows_.count, rows_.all_objects = false;
    return true;
  }

  BodyRows& rows_;
  RowKeys keys_;
  int depth_ = 0;
  bool scalar_at_top_ = false;
};

}  // namespace

bool BodyRows::every_row_has(const std::vector<std::string>& columns) const {
  for (const auto& c : columns) {
    std::size_t carried = 0;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == c) carried = rows_with_key[i];
    }
    // A column not among the keys leaves carried at 0 and fails, except for an empty array, where
    // count is 0 too and the answer is true.
    if (carried != count) return false;
  }
  return true;
}

BodyRows read_body_rows(std::string_view text) {
  BodyRows rows;
  ShapeReader reader(rows);
  bool parsed = nlohmann::json::sax_parse(text, &reader);
  // A bare 5 is well-formed JSON, hence the extra flag. After a failed parse the other fields keep
  // what was read so far, so callers must look at valid first.
  rows.valid = parsed && !reader.scalar_at_top();
  return rows;
}

BodyRows body_rows(const nlohmann::json& body) {
  BodyRows rows;
  rows.valid = body.is_object() || body.is_array();
  rows.array = body.is_array();
  RowKeys keys(rows);
  auto add = [&](const nlohmann::json& row) {
    ++rows.count;
    if (!row.is_object()) {
      rows.all_objects = false;
      return;
    }
    for (const auto& [key, value] : row.items()) keys.key(key, rows.count);
  };
  if (rows.array) {
    for (const auto& row : body) add(row);
  } else if (rows.valid) {
    add(body);
  }
  return rows;
}

}  // namespace korvane
