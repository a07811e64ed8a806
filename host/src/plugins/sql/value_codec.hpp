#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>

namespace korvane::sql {

// Binds a JSON array to the statement's positional placeholders: null, bool
// (1/0), integer, float and string map to their SQLite types; arrays and
// objects are bound as their JSON text. A null `values` means no values.
// Strings are bound without a copy: `values` must outlive the statement's run, and the
// bindings are cleared before it goes (as a statement taken from `StatementCache` does).
void bind_values(sqlite3_stmt* stmt, const nlohmann::ordered_json& values);

// The column of the current row with its SQLite type kept: integer, real,
// text, null, or a blob as an array of byte values.
nlohmann::ordered_json column_value(sqlite3_stmt* stmt, int column);

}  // namespace korvane::sql
