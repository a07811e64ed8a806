/*
 * Brings a database up to date by running the Up migrations it has not recorded yet, in version
 * order. Recorded checksums are compared before the first pending migration runs, so a mismatch
 * stops the call with no migration applied. Each migration commits together with its record; after
 * a failure the earlier ones stay, and the next call resumes at the failed one. Nothing here locks
 * the connection, so the caller must hold its mutex.
 */
#include "plugins/sql/migration_runner.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <string>

#include "plugins/sql/checksum.hpp"
#include "plugins/sql/sql_errors.hpp"

namespace korvane::sql {

namespace {

constexpr const char* kCreateRecordTable =
    "CREATE TABLE IF NOT EXISTS _korvane_migrations ("
    "version INTEGER PRIMARY KEY, "
    "description TEXT NOT NULL, "
    "checksum TEXT NOT NULL, "
    "applied_at INTEGER NOT NULL)";

std::string label(const Migration& m) {
  return "migration " + std::to_string(m.version) + " (" + m.description + ")";
}

// The pointers refer into the caller's list, which must outlive the result. Down entries are
// dropped first, so an Up and a Down may share a version.
std::vector<const Migration*> sorted_up_migrations(const MigrationList& migrations) {
  std::vector<const Migration*> up;
  for (const auto& m : migrations) {
    if (m.kind == MigrationKind::Up) up.push_back(&m);
  }
  std::sort(up.begin(), up.end(),
            [](const Migration* a, const Migration* b) { return a->version < b->version; });
  // Sorting has put equal versions side by side, so comparing neighbours is enough: 3, 1, 3
  // becomes 1, 3, 3.
  for (std::size_t i = 1; i < up.size(); ++i) {
    if (up[i]->version == up[i - 1]->version) {
      throw SqlError("the migration list holds version " + std::to_string(up[i]->version) +
                     " twice");
    }
  }
  return up;
}

std::map<std::int64_t, std::string> applied_checksums(Connection& connection) {
  std::map<std::int64_t, std::string> applied;
  const auto rows = connection.select("SELECT version, checksum FROM _korvane_migrations", nullptr);
  for (const auto& row : rows) {
    applied.emplace(row["version"].get<std::int64_t>(), row["checksum"].get<std::string>());
  }
  return applied;
}

std::int64_t unix_seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void apply_one(Connection& connection, const Migration& m, const std::string& checksum) {
  try {
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here and not
    // partway through the migration.
    connection.exec_script("BEGIN IMMEDIATE");
    connection.exec_script(m.sql);
    // Written inside the same transaction, so the schema change and its record are kept or dropped
    // together.
    connection.execute(
        "INSERT INTO _korvane_migrations (version, description, checksum, applied_at) "
        "VALUES (?, ?, ?, ?)",
        nlohmann::ordered_json::array({m.version, m.description, checksum, unix_seconds_now()}));
    connection.exec_script("COMMIT");
  } catch (const SqlError& e) {
    // A failed BEGIN opens no transaction, and SQLite ends one by itself after some errors;
    // ROLLBACK would then fail.
    if (connection.in_transaction()) {
      try {
        connection.exec_script("ROLLBACK");
      } catch (const SqlError&) {
        // The failure below is what the caller needs; a failed rollback ends
        // with the connection being closed, which rolls back as well.
      }
    }
    throw MigrationFailed(label(m) + " failed: " + e.what(), m.version);
  }
}

}  // namespace

void apply_migrations(Connection& connection, const MigrationList& migrations) {
  const auto up = sorted_up_migrations(migrations);
  // Without Up migrations the database is left untouched, record table included.
  if (up.empty()) return;

  connection.exec_script(kCreateRecordTable);
  const auto applied = applied_checksums(connection);

  std::vector<std::pair<const Migration*, std::string>> pending;
  // Walks the given list, so a recorded version that is absent from it goes unnoticed.
  for (const Migration* m : up) {
    const std::string checksum = sha256_hex(m->sql);
    const auto found = applied.find(m->version);
    if (found == applied.end()) {
      pending.emplace_back(m, checksum);
    } else if (found->second != checksum) {
      throw MigrationChecksumMismatch(
          label(*m) + " was applied with a different text; an applied migration must never "
                      "change, add a new version instead",
          m->version);
    }
  }
  for (const auto& [m, checksum] : pending) apply_one(connection, *m, checksum);
}

}  // namespace korvane::sql
