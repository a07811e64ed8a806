#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugins/sql/statement_cache.hpp"

namespace korvane::sql {

struct ExecuteResult {
  std::uint64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

// One open SQLite database. Not thread-safe by itself: callers hold mutex().
class Connection {
 public:
  // Opens (creating when missing) the file with the mirror's settings (WAL journaling, a larger
  // page cache) and a busy timeout.
  explicit Connection(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs one statement to completion, discarding any rows it returns.
  ExecuteResult execute(std::string_view query, const nlohmann::ordered_json& values);

  // Runs one statement to completion and returns its rows as objects whose keys
  // follow the statement's column order. Works for writes with RETURNING.
  nlohmann::ordered_json select(std::string_view query, const nlohmann::ordered_json& values);

  // The same rows as compact JSON text: {"columns":[…],"rows":[[…],…]}.
  std::string select_table(std::string_view query, const nlohmann::ordered_json& values);

  // Runs a trusted script of several statements (migrations, transaction control).
  void exec_script(const std::string& script);

  bool in_transaction() const noexcept;

  std::mutex& mutex() noexcept { return mutex_; }

 private:
  sqlite3* db_ = nullptr;
  StatementCache statements_;
  std::mutex mutex_;
};

}  // namespace korvane::sql
