#pragma once
// The exposed schema's catalog, which every name a request sends is checked against.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;

namespace korvane {

struct Column {
  std::string name;
  std::string type;
  std::optional<std::string> default_sql;  // the catalog's own default expression
};

struct Table {
  std::string name;
  std::vector<Column> columns;  // in catalog order
  std::vector<std::string> primary_key;
  const Column* column(std::string_view name) const;
};

struct ForeignKey {
  std::string name;
  std::string table;
  std::vector<std::string> columns;
  std::string ref_table;
  std::vector<std::string> ref_columns;
};

struct FunctionArg {
  std::string name;
  std::string type;
};

struct Function {
  std::string name;
  std::vector<FunctionArg> args;
  int defaults = 0;  // trailing arguments that may be left out
  bool returns_set = false;
  bool returns_void = false;
};

// What the gateway may name in SQL: tables, columns, relations and functions of the exposed schema.
struct SchemaCache {
  std::map<std::string, Table, std::less<>> tables;
  std::vector<ForeignKey> foreign_keys;
  std::multimap<std::string, Function, std::less<>> functions;

  const Table* table(std::string_view name) const;
};

// Reads the catalog of schema "public"; throws std::runtime_error on a database failure.
std::shared_ptr<const SchemaCache> load_schema_cache(pg_conn* conn);

}  // namespace korvane
