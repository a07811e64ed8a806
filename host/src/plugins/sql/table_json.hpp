// Writes a statement's rows as JSON text straight from SQLite, with no document in between.
#pragma once

#include <sqlite3.h>

#include <string>

namespace korvane::sql {

// Steps the bound statement to completion and answers
//   {"columns":["a","b"],"rows":[[1,"x"],[2,null]]}
// with the columns in the statement's order (names kept even when two are alike).
// Values keep their SQLite type: integer, real (null when not finite), text (invalid
// UTF-8 replaced by U+FFFD), null, and a blob as an array of byte values.
// `on_error` is called with the step's result code when a step fails; it must throw.
std::string rows_as_table_json(sqlite3_stmt* stmt, void (*on_error)(sqlite3* db));

// Appends `text` as a JSON string literal.
void append_json_string(std::string& out, const char* text, std::size_t size);

}  // namespace korvane::sql
