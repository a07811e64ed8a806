#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugins/sql/connection.hpp"
#include "plugins/sql/migration.hpp"
#include "plugins/sql/sql_errors.hpp"

namespace korvane::sql {

// The databases of one process, keyed by connection string ("sqlite:<file>",
// the file living in the per-user config folder named after the app).
// Thread-safe: each database has its own lock, so one worker per database can
// run statements while others work on other databases.
// Every failure is thrown as a SqlError subclass whose what() is for the caller.
class SqlPlugin {
 public:
  explicit SqlPlugin(std::string app_identifier);
  ~SqlPlugin();
  SqlPlugin(const SqlPlugin&) = delete;
  SqlPlugin& operator=(const SqlPlugin&) = delete;

  // Registers the migrations that load() applies for this connection string;
  // replaces any list registered before for it.
  void add_migrations(const std::string& connection, MigrationList migrations);

  // Opens the database (creating folder and file when missing), applies its
  // pending migrations and returns the key for the other calls: the connection
  // string itself. Loading a loaded database returns the key and does nothing.
  std::string load(const std::string& connection);

  ExecuteResult execute(const std::string& db, std::string_view query,
                        const nlohmann::ordered_json& values);

  // Rows as ordered objects, in the statement's column order.
  nlohmann::ordered_json select(const std::string& db, std::string_view query,
                                const nlohmann::ordered_json& values);

  // The rows as compact JSON text, {"columns":[…],"rows":[[…],…]}, for answering the page.
  std::string select_table(const std::string& db, std::string_view query,
                           const nlohmann::ordered_json& values);

  // Closes the database once statements already running on it have finished.
  void close(const std::string& db);

 private:
  std::shared_ptr<Connection> find(const std::string& db) const;

  const std::string app_identifier_;
  std::mutex load_mutex_;  // one load at a time, so a database opens once
  mutable std::mutex map_mutex_;
  std::map<std::string, MigrationList> migrations_;
  std::map<std::string, std::shared_ptr<Connection>> connections_;
};

}  // namespace korvane::sql
