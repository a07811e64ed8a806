/*
 * Keeps one open connection per connection string and runs statements on it. load() enters a
 * connection in the map after its migrations have succeeded, so find() cannot return a
 * half-migrated database. Statement calls hold the map lock just for the lookup and then the
 * connection's own mutex for the run, so a slow statement holds up its own database and not the
 * others.
 */
#include "plugins/sql/sql_plugin.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "plugins/sql/database_path.hpp"
#include "plugins/sql/migration_runner.hpp"

namespace korvane::sql {

SqlPlugin::SqlPlugin(std::string app_identifier) : app_identifier_(std::move(app_identifier)) {}

SqlPlugin::~SqlPlugin() = default;

void SqlPlugin::add_migrations(const std::string& connection, MigrationList migrations) {
  std::lock_guard lock(map_mutex_);
  migrations_[connection] = std::move(migrations);
}

std::string SqlPlugin::load(const std::string& connection) {
  std::lock_guard load_lock(load_mutex_);
  // A copy, because the map lock is released before the migrations run and add_migrations() may
  // replace the list meanwhile.
  MigrationList migrations;
  {
    std::lock_guard lock(map_mutex_);
    if (connections_.count(connection) != 0) return connection;
    if (auto it = migrations_.find(connection); it != migrations_.end()) migrations = it->second;
  }

  const auto file = resolve_database_path(connection, app_identifier_);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    throw SqlError("cannot create folder " + file.parent_path().string() + ": " + ec.message());
  }

  auto opened = std::make_shared<Connection>(file);
  {
    std::lock_guard conn_lock(opened->mutex());
    // If this throws, the connection is dropped without having entered the map, so the next load()
    // starts over.
    apply_migrations(*opened, migrations);
  }

  std::lock_guard lock(map_mutex_);
  // The key cannot be taken by now: load() alone inserts, and load_mutex_ has been held since the
  // check above.
  connections_.emplace(connection, std::move(opened));
  return connection;
}

std::shared_ptr<Connection> SqlPlugin::find(const std::string& db) const {
  std::lock_guard lock(map_mutex_);
  const auto it = connections_.find(db);
  if (it == connections_.end()) throw DatabaseNotLoaded("database " + db + " is not loaded");
  return it->second;
}

ExecuteResult SqlPlugin::execute(const std::string& db, std::string_view query,
                                 const nlohmann::ordered_json& values) {
  // This shared pointer keeps the connection alive for the call even if close() takes it out of
  // the map meanwhile.
  const auto connection = find(db);
  std::lock_guard lock(connection->mutex());
  return connection->execute(query, values);
}

nlohmann::ordered_json SqlPlugin::select(const std::string& db, std::string_view query,
                                         const nlohmann::ordered_json& values) {
  const auto connection = find(db);
  std::lock_guard lock(connection->mutex());
  return connection->select(query, values);
}

std::string SqlPlugin::select_table(const std::string& db, std::string_view query,
                                   const nlohmann::ordered_json& values) {
  const auto connection = find(db);
  std::lock_guard lock(connection->mutex());
  return connection->select_table(query, values);
}

void SqlPlugin::close(const std::string& db) {
  // Declared before the lock at the end, so the mutex is unlocked before this pointer lets go of
  // the connection that owns it.
  std::shared_ptr<Connection> connection;
  {
    std::lock_guard lock(map_mutex_);
    const auto it = connections_.find(db);
    if (it == connections_.end()) throw DatabaseNotLoaded("database " + db + " is not loaded");
    connection = std::move(it->second);
    connections_.erase(it);
  }
  // Wait for a statement in flight; the last holder's release closes the file.
  std::lock_guard lock(connection->mutex());
}

}  // namespace korvane::sql
