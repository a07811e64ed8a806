// Fuzzes JSON bodies as every route reads them: the depth limit, the parser, UTF-8 checks, the insert rows read
// straight from the text, and the insert, update and function-call builders that take the parsed document.
#include "http/request_json.hpp"
#include "rest/sql_builder.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string_view>

namespace {

korvane::SchemaCache schema() {
  korvane::SchemaCache s;
  korvane::Table t;
  t.name = "gyms";
  for (const char* c : {"id", "name", "timezone"}) t.columns.push_back({c, "text", std::nullopt});
  t.primary_key = {"id"};
  s.tables["gyms"] = t;
  korvane::Function f;
  f.name = "create_gym";
  f.args = {{"p_name", "text"}, {"p_slug", "text"}};
  f.defaults = 1;
  s.functions.emplace("create_gym", f);
  return s;
}

// Levels of arrays and objects, counted no further than one past the limit.
int depth(const nlohmann::json& value, int level) {
  if (!value.is_structured() || level > korvane::kMaxJsonDepth) return level;
  int deepest = level + 1;
  for (const auto& child : value) deepest = std::max(deepest, depth(child, level + 1));
  return deepest;
}

// Each key with the number of rows carrying it; the parsed document keeps its keys sorted, the text as written.
std::map<std::string, std::size_t> carried(const korvane::BodyRows& rows) {
  std::map<std::string, std::size_t> out;
  for (std::size_t i = 0; i < rows.keys.size(); ++i) out[rows.keys[i]] = rows.rows_with_key[i];
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const korvane::SchemaCache cache = schema();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)korvane::valid_utf8(text);
  auto body = korvane::parse_request_json(text);
  // Inserts read their rows from the text without the document: both readings must agree.
  auto read = korvane::read_body_rows(text);
  bool readable = !body.is_discarded() && (body.is_object() || body.is_array());
  if (read.valid != readable) __builtin_trap();
  if (readable) {
    auto parsed = korvane::body_rows(body);
    if (read.count != parsed.count || read.all_objects != parsed.all_objects || carried(read) != carried(parsed)) {
      __builtin_trap();
    }
  }
  if (body.is_discarded()) return 0;
  // The depth check reads the raw text: whatever it let through must really be within the limit.
  if (depth(body, 0) > korvane::kMaxJsonDepth) __builtin_trap();
  (void)body.dump();
  if (body.is_object() || body.is_array()) {
    korvane::rest::RestQuery query;
    for (auto conflict : {korvane::sql::Conflict::none, korvane::sql::Conflict::merge}) {
      (void)korvane::sql::build_insert(cache, "gyms", query, body, {true, conflict, text});
    }
    (void)korvane::sql::build_update(cache, "gyms", query, body, {true, korvane::sql::Conflict::none, text});
  }
  if (body.is_object()) (void)korvane::sql::build_rpc(cache, "create_gym", body);
  return 0;
}
