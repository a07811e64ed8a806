#include "plugins/sql/statement.hpp"

#include "plugins/sql/sql_errors.hpp"

namespace korvane::sql {

namespace {

// Prepares the first statement of [begin, end), skipping empty ones (";").
// Returns the statement (or null at the end of the text) and sets `tail`.
sqlite3_stmt* prepare_first(sqlite3* db, const char* begin, const char* end, const char** tail) {
  sqlite3_stmt* stmt = nullptr;
  const char* at = begin;
  while (at < end) {
    const char* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, at, static_cast<int>(end - at), &stmt, &next);
    if (rc != SQLITE_OK) {
      throw StatementFailed(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
    }
    if (stmt != nullptr || next == nullptr || next <= at) {
      at = next != nullptr ? next : end;
      break;
    }
    at = next;
  }
  *tail = at;
  return stmt;
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) {
  const char* end = sql.data() + sql.size();
  const char* tail = nullptr;
  stmt_ = prepare_first(db, sql.data(), end, &tail);
  if (stmt_ == nullptr || tail >= end) return;

  bool more = false;
  try {
    const char* ignored = nullptr;
    sqlite3_stmt* next = prepare_first(db, tail, end, &ignored);
    more = next != nullptr;
    sqlite3_finalize(next);
  } catch (const StatementFailed&) {
    more = true;  // unparsable text after the statement is still more text
  }
  if (more) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throw MultipleStatements("query holds more than one statement; send one statement per call");
  }
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

}  // namespace korvane::sql
