#include "plugins/sql/connection.hpp"

#include "plugins/sql/connection_settings.hpp"
#include "plugins/sql/sql_errors.hpp"
#include "plugins/sql/statement.hpp"
#include "plugins/sql/table_json.hpp"
#include "plugins/sql/value_codec.hpp"

namespace korvane::sql {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// Enough for every statement shape of one pull (a table's full statement and its last one) and
// the stores' everyday reads; a full pull statement (32,766 values) takes about 3 MB.
constexpr std::size_t kCachedStatements = 48;
constexpr std::size_t kCachedStatementBytes = std::size_t{64} << 20;

[[noreturn]] void fail(sqlite3* db) {
  throw StatementFailed(sqlite3_errmsg(db), sqlite3_extended_errcode(db));
}

// Steps the statement until done, handing each row to on_row.
template <typename OnRow>
void run_to_completion(sqlite3* db, sqlite3_stmt* stmt, OnRow&& on_row) {
  for (;;) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) return;
    if (rc != SQLITE_ROW) fail(db);
    on_row(stmt);
  }
}

}  // namespace

Connection::Connection(const std::filesystem::path& file)
    : statements_(kCachedStatements, kCachedStatementBytes) {
  const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                 nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SqlError("cannot open database " + file.string() + ": " + message);
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  try {
    exec_script(kConnectionSettings);
  } catch (const SqlError& e) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SqlError("cannot open database " + file.string() + ": " + e.what());
  }
}

Connection::~Connection() {
  statements_.clear();
  sqlite3_close_v2(db_);
}

ExecuteResult Connection::execute(std::string_view query, const nlohmann::ordered_json& values) {
  const auto stmt = statements_.acquire(db_, query);
  if (stmt.empty()) {
    if (!values.is_null() && !values.empty()) {
      throw InvalidParameters("query holds no statement but values were given");
    }
    return {0, sqlite3_last_insert_rowid(db_)};
  }
  bind_values(stmt.get(), values);
  const auto total_before = sqlite3_total_changes64(db_);
  run_to_completion(db_, stmt.get(), [](sqlite3_stmt*) {});
  // sqlite3_changes64 keeps the count of the last INSERT/UPDATE/DELETE, so a
  // statement that changed nothing (DDL, SELECT) must not report it.
  const bool changed = sqlite3_total_changes64(db_) != total_before;
  return {changed ? static_cast<std::uint64_t>(sqlite3_changes64(db_)) : 0,
          sqlite3_last_insert_rowid(db_)};
}

nlohmann::ordered_json Connection::select(std::string_view query,
                                          const nlohmann::ordered_json& values) {
  auto rows = nlohmann::ordered_json::array();
  const auto stmt = statements_.acquire(db_, query);
  if (stmt.empty()) {
    if (!values.is_null() && !values.empty()) {
      throw InvalidParameters("query holds no statement but values were given");
    }
    return rows;
  }
  bind_values(stmt.get(), values);
  // Columns are counted once a row is there: a statement kept from before a schema change is
  // compiled again by its first step.
  run_to_completion(db_, stmt.get(), [&](sqlite3_stmt* s) {
    const int columns = sqlite3_column_count(s);
    auto row = nlohmann::ordered_json::object();
    for (int c = 0; c < columns; ++c) row[sqlite3_column_name(s, c)] = column_value(s, c);
    rows.push_back(std::move(row));
  });
  return rows;
}

std::string Connection::select_table(std::string_view query, const nlohmann::ordered_json& values) {
  const auto stmt = statements_.acquire(db_, query);
  if (stmt.empty()) {
    if (!values.is_null() && !values.empty()) {
      throw InvalidParameters("query holds no statement but values were given");
    }
    return rows_as_table_json(nullptr, fail);
  }
  bind_values(stmt.get(), values);
  return rows_as_table_json(stmt.get(), fail);
}

void Connection::exec_script(const std::string& script) {
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, script.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    const std::string message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw StatementFailed(message, sqlite3_extended_errcode(db_));
  }
}

bool Connection::in_transaction() const noexcept { return sqlite3_get_autocommit(db_) == 0; }

}  // namespace korvane::sql
