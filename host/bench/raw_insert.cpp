// The floor for writing pulled rows: the same rows put into an empty mirror with SQLite's C API
// directly, in one transaction, through a prepared multi-row insert reused for every batch.
//
//   raw-insert <database file prefix> <rows json file> <runs> [full]
//
// The rows file holds {"ddl": "<schema>", "tables": [{"table": …, "columns": […], "rows": [[…], …],
// "conflict": " ON CONFLICT …"}]}. Each run writes into a fresh file; with "full" the rows are first put
// in untimed, and the timed run writes them again through each table's conflict clause (a second pull
// on a full mirror). Prints one JSON line: {"rows": <rows per run>, "runMs": [<ms per run>]}.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "plugins/sql/connection_settings.hpp"

namespace {

using Json = nlohmann::json;

constexpr std::size_t kRowsPerStatement = 100;

[[noreturn]] void fail(sqlite3* db, const char* what) {
  std::fprintf(stderr, "raw-insert: %s: %s\n", what, db ? sqlite3_errmsg(db) : "out of memory");
  std::exit(1);
}

sqlite3_stmt* prepare_insert(sqlite3* db, const std::string& table, const Json& columns, std::size_t rows,
                             const std::string& conflict) {
  std::string sql = "INSERT INTO \"" + table + "\" (";
  std::string tuple = "(";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    sql += (c ? ", \"" : "\"") + columns[c].get<std::string>() + "\"";
    tuple += c ? ", ?" : "?";
  }
  sql += ") VALUES ";
  tuple += ")";
  for (std::size_t r = 0; r < rows; ++r) sql += (r ? ", " : "") + tuple;
  sql += conflict;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) fail(db, "prepare");
  return statement;
}

void bind(sqlite3* db, sqlite3_stmt* statement, int index, const Json& value) {
  int rc = SQLITE_OK;
  if (value.is_null()) rc = sqlite3_bind_null(statement, index);
  else if (value.is_boolean()) rc = sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
  else if (value.is_number_integer()) rc = sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
  else if (value.is_number()) rc = sqlite3_bind_double(statement, index, value.get<double>());
  else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  } else {
    const std::string text = value.dump();
    rc = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  if (rc != SQLITE_OK) fail(db, "bind");
}

// Binds `count` rows from `first` into the statement's placeholders and runs it once.
void insert_batch(sqlite3* db, sqlite3_stmt* statement, const Json& rows, std::size_t first, std::size_t count,
                  std::size_t columns) {
  int index = 1;
  for (std::size_t r = first; r < first + count; ++r) {
    for (std::size_t c = 0; c < columns; ++c) bind(db, statement, index++, rows[r][c]);
  }
  if (sqlite3_step(statement) != SQLITE_DONE) fail(db, "insert");
  sqlite3_reset(statement);
}

std::size_t write_all(sqlite3* db, const Json& tables, bool with_conflict) {
  std::size_t written = 0;
  if (sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "begin");
  for (const Json& table : tables) {
    const Json& rows = table["rows"];
    const Json& columns = table["columns"];
    const std::string name = table["table"].get<std::string>();
    const std::string conflict = with_conflict && table.contains("conflict") ? table["conflict"].get<std::string>() : "";
    const std::size_t full = rows.size() / kRowsPerStatement;
    const std::size_t rest = rows.size() % kRowsPerStatement;
    if (full > 0) {
      sqlite3_stmt* statement = prepare_insert(db, name, columns, kRowsPerStatement, conflict);
      for (std::size_t b = 0; b < full; ++b) {
        insert_batch(db, statement, rows, b * kRowsPerStatement, kRowsPerStatement, columns.size());
      }
      sqlite3_finalize(statement);
    }
    if (rest > 0) {
      sqlite3_stmt* statement = prepare_insert(db, name, columns, rest, conflict);
      insert_batch(db, statement, rows, full * kRowsPerStatement, rest, columns.size());
      sqlite3_finalize(statement);
    }
    written += rows.size();
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "commit");
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "full")) {
    std::fprintf(stderr, "usage: %s <database file prefix> <rows json file> <runs> [full]\n", argv[0]);
    return 2;
  }
  const bool full = argc == 5;
  const int runs = std::atoi(argv[3]);
  if (runs <= 0) {
    std::fprintf(stderr, "raw-insert: runs must be positive\n");
    return 2;
  }
  std::ifstream file(argv[2]);
  const Json input = Json::parse(std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
  if (input.is_discarded() || !input.contains("ddl") || !input.contains("tables")) {
    std::fprintf(stderr, "raw-insert: %s is not a rows file\n", argv[2]);
    return 2;
  }
  std::size_t rows = 0;
  std::string means;
  for (int run = 0; run < runs; ++run) {
    const std::string path = std::string(argv[1]) + "-" + std::to_string(run) + ".db";
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) fail(db, "open");
    if (sqlite3_exec(db, korvane::sql::kConnectionSettings, nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "settings");
    if (sqlite3_exec(db, input["ddl"].get<std::string>().c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(db, "ddl");
    if (full) write_all(db, input["tables"], false);
    const auto start = std::chrono::steady_clock::now();
    rows = write_all(db, input["tables"], full);
    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    sqlite3_close(db);
    char mean[32];
    std::snprintf(mean, sizeof mean, "%s%.3f", run ? ", " : "", elapsed.count());
    means += mean;
  }
  std::printf("{\"rows\": %zu, \"runMs\": [%s]}\n", rows, means.c_str());
  return 0;
}
