// The whole catalog comes back in one round trip as one JSON document, so a reload stays cheap.
#include "db/schema_cache.hpp"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

namespace korvane {

// Names are compared exactly, case included, and an unknown one gives null. The pointer leads into
// `columns`, so it holds only while this table lives and its columns stay unchanged.
const Column* Table::column(std::string_view wanted) const {
  for (const auto& c : columns) {
    if (c.name == wanted) return &c;
  }
  return nullptr;
}

// The map's transparent comparison lets a string_view be looked up without building a string. The
// result points into this cache, so a caller keeps its shared_ptr for as long as it uses the
// table.
const Table* SchemaCache::table(std::string_view name) const {
  auto it = tables.find(name);
  return it == tables.end() ? nullptr : &it->second;
}

namespace {

// One round trip: the whole catalog of the exposed schema as a JSON document.
constexpr const char* kCatalogQuery = R"SQL(
select json_build_object(
  'columns', coalesce((
    select json_agg(json_build_object('table', c.relname, 'name', a.attname,
                                      'type', format_type(a.atttypid, a.atttypmod),
                                      'default', pg_get_expr(d.adbin, d.adrelid)) order by c.relname, a.attnum)
    from pg_class c
    join pg_namespace n on n.oid = c.relnamespace
    join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
    left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
    where n.nspname = 'public' and c.relkind in ('r', 'v', 'p')), '[]'::json),
  'keys', coalesce((
    select json_agg(json_build_object(
      'name', con.conname, 'type', con.contype, 'table', c.relname, 'ref_table', rc.relname,
      'columns', (select json_agg(a.attname order by k.ord) from unnest(con.conkey) with ordinality k(num, ord)
                  join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.num),
      'ref_columns', (select json_agg(a.attname order by k.ord) from unnest(con.confkey) with ordinality k(num, ord)
                      join pg_attribute a on a.attrelid = con.confrelid and a.attnum = k.num)))
    from pg_constraint con
    join pg_class c on c.oid = con.conrelid
    join pg_namespace n on n.oid = c.relnamespace
    left join pg_class rc on rc.oid = con.confrelid
    left join pg_namespace rn on rn.oid = rc.relnamespace
    where n.nspname = 'public' and (con.contype = 'p' or (con.contype = 'f' and rn.nspname = 'public'))), '[]'::json),
  'functions', coalesce((
    select json_agg(json_build_object(
      'name', p.proname, 'set', p.proretset, 'void', p.prorettype = 'void'::regtype, 'defaults', p.pronargdefaults,
      'args', coalesce((
        select json_agg(json_build_object('name', a.name, 'type', format_type(a.type, null)) order by a.ord)
        from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]), p.proargnames,
                    coalesce(p.proargmodes, array_fill('i'::"char", array[p.pronargs::int])))
             with ordinality as a(type, name, mode, ord)
        where a.mode in ('i', 'b', 'v')), '[]'::json)))
    from pg_proc p
    join pg_namespace n on n.oid = p.pronamespace
    where n.nspname = 'public' and p.prokind = 'f'), '[]'::json))::text
)SQL";

}  // namespace

// Fills a new cache from one query on the caller's connection and returns it as const, so several
// threads can read it without a lock. A failure throws before anything is returned and leaves a
// cache loaded earlier untouched.
std::shared_ptr<const SchemaCache> load_schema_cache(pg_conn* conn) {
  PGresult* res = PQexec(conn, kCatalogQuery);
  if (PQresultStatus(res) != PGRES_TUPLES_OK) {
    // The message belongs to the result, so it is copied before PQclear frees it.
    std::string message = PQresultErrorMessage(res);
    PQclear(res);
    throw std::runtime_error("schema cache load failed: " + message);
  }
  // The query has no FROM of its own, so its single row and column hold the whole document.
  // Parsing copies the text out, and only then may the result be cleared. An empty section arrives
  // as [] and its loop below does nothing.
  auto doc = nlohmann::json::parse(PQgetvalue(res, 0, 0));
  PQclear(res);

  auto cache = std::make_shared<SchemaCache>();
  for (const auto& col : doc["columns"]) {
    auto name = col["table"].get<std::string>();
    // The first column seen creates its table's entry. Rows come ordered by table and column
    // number, so appending keeps the catalog's order.
    auto& table = cache->tables[name];
    table.name = name;
    std::optional<std::string> default_sql;
    // A column without a default arrives as JSON null and stays nullopt.
    if (col["default"].is_string()) default_sql = col["default"].get<std::string>();
    table.columns.push_back({col["name"].get<std::string>(), col["type"].get<std::string>(), default_sql});
  }
  for (const auto& key : doc["keys"]) {
    // json_agg over no rows gives null, not an empty array, hence the check.
    auto columns = key["columns"].is_array() ? key["columns"].get<std::vector<std::string>>() : std::vector<std::string>{};
    // The query lets through only primary ("p") and foreign keys, so the other branch needs no
    // check of its own.
    if (key["type"] == "p") {
      auto it = cache->tables.find(key["table"].get<std::string>());
      if (it != cache->tables.end()) it->second.primary_key = columns;
    } else {
      // Both lists follow the constraint's own order, so they pair by position: (a, b) referencing
      // (x, y) gives columns {a, b} and ref_columns {x, y}, where a matches x.
      cache->foreign_keys.push_back({key["name"].get<std::string>(), key["table"].get<std::string>(), columns,
                                     key["ref_table"].get<std::string>(),
                                     key["ref_columns"].get<std::vector<std::string>>()});
    }
  }
  for (const auto& fn : doc["functions"]) {
    Function f;
    f.name = fn["name"].get<std::string>();
    f.returns_set = fn["set"].get<bool>();
    f.returns_void = fn["void"].get<bool>();
    f.defaults = fn["defaults"].get<int>();
    // One input argument without a name keeps the whole function out of the cache: f(a integer,
    // text) is dropped, while a function without arguments stays.
    bool named = true;
    for (const auto& arg : fn["args"]) {
      if (!arg["name"].is_string() || arg["name"].get<std::string>().empty()) named = false;
      else f.args.push_back({arg["name"].get<std::string>(), arg["type"].get<std::string>()});
    }
    // Overloads share a name, so each gets its own multimap entry. The pair builds its key first,
    // so the name is copied before `f` is moved from.
    if (named) cache->functions.emplace(f.name, std::move(f));
  }
  return cache;
}

}  // namespace korvane
