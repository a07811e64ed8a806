// Fuzzes the REST query string and filter grammar down to the SQL it builds, over a small schema.
#include "http/query_string.hpp"
#include "rest/rest_query.hpp"
#include "rest/sql_builder.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Drives query text through parsing and SQL building over a fixed in-memory schema, discarding the
// results, so a crash or sanitizer report is what signals a problem. The entry point splits the
// text into parameters, parses those into a RestQuery and hands it to the builders for two of the
// tables, stopping early if either parse fails.
korvane::SchemaCache schema() {
  korvane::SchemaCache s;
  auto table = [&](const char* name, std::vector<std::string> columns) {
    korvane::Table t;
    t.name = name;
    for (auto& c : columns) t.columns.push_back({c, "text", std::nullopt});
    t.primary_key = {"id"};
    s.tables[name] = t;
  };
  table("gyms", {"id", "name"});
  table("routines", {"id", "gym_id", "name"});
  table("routine_days", {"id", "routine_id", "order"});
  table("finance_categories", {"id", "gym_id", "name", "sort_order"});
  // routines has a link in each direction, to gyms and from routine_days, while gyms is only
  // referenced.
  s.foreign_keys.push_back({"routines_gym_id_fkey", "routines", {"gym_id"}, "gyms", {"id"}});
  s.foreign_keys.push_back({"routine_days_routine_id_fkey", "routine_days", {"routine_id"}, "routines", {"id"}});
  s.foreign_keys.push_back({"finance_categories_gym_id_fkey", "finance_categories", {"gym_id"}, "gyms", {"id"}});
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the schema is built on the first input and reused for later ones.
  static const korvane::SchemaCache cache = schema();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto params = korvane::parse_query_string(text);
  if (!params) return 0;
  auto parsed = korvane::rest::parse_rest_query(*params);
  // get_if gives null when the parse result holds something other than a RestQuery.
  auto* query = std::get_if<korvane::rest::RestQuery>(&parsed);
  if (!query) return 0;
  for (const char* table : {"gyms", "routines"}) {
    (void)korvane::sql::build_select(cache, table, *query);
    (void)korvane::sql::build_count(cache, table, *query);
    (void)korvane::sql::build_read_cost(cache, table, *query, korvane::sql::kMaxReadRows);
    (void)korvane::sql::build_delete(cache, table, *query, {});
  }
  (void)korvane::sql::read_cost_ceiling(*query);
  return 0;
}
