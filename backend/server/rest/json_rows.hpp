#pragma once
// A read's answer written from its rows in PostgreSQL's text form, the JSON json_agg would give.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// How a column's text becomes JSON, by the type PostgreSQL reports for it (domains report their base type).
enum class JsonKind { string, number, boolean, raw, timestamp, timestamptz };
JsonKind json_kind_for_type(unsigned type_oid);

// Appends one value as to_json would write it; `text` is the column's ISO-style text form, nullopt for NULL.
void append_json_value(std::string& out, JsonKind kind, std::optional<std::string_view> text);
void append_json_string(std::string& out, std::string_view text);

// The rows of a read as a JSON array of objects, keys in select order, refused once it would pass `limit` bytes.
class JsonRows {
 public:
  // `rows_at_most`, the read's row cap, sizes the answer's buffer once the first row shows how long rows are.
  JsonRows(const std::vector<std::string>& keys, std::size_t limit, long long rows_at_most = 1);
  // False, leaving the answer unchanged, when adding the row would make it longer than the limit.
  // `kinds` and `values` follow `keys`.
  bool add(const std::vector<JsonKind>& kinds, const std::vector<std::optional<std::string_view>>& values);
  // A row whose parts still to come (its embedded relations) are `coming` bytes long would not fit.
  bool too_long_with(std::size_t coming) const;
  long long rows() const { return rows_; }
  // The array; with `single`, the one row's object alone.
  std::string finish(bool single) &&;

 private:
  std::vector<std::string> prefixes_;  // `"key":`, each after the first led by a comma
  std::size_t limit_;
  long long rows_at_most_;
  std::string out_ = "[";
  long long rows_ = 0;
};

}  // namespace korvane
