/*
 * Checks the rules by which SqlPlugin applies migrations, using tiny lists on a throwaway
 * database. A list is registered with add_migrations and takes effect at load, which compares
 * applied versions with their recorded checksums and runs the pending ones in ascending order. A
 * failure at either step leaves the database not loaded. The tests confirm the outcome through a
 * second raw connection, reading the recorded versions and the tables present.
 */
#include <gtest/gtest.h>

#include "plugins/sql/sql_plugin.hpp"
#include "temp_config_home.hpp"

namespace korvane::sql {
namespace {

using Json = nlohmann::ordered_json;
using testing::kAppId;
using testing::RawDb;

constexpr const char* kDb = "sqlite:runner.db";

// Builds an Up migration, the kind that load runs.
Migration up(std::int64_t version, std::string description, std::string sql) {
  return {version, std::move(description), std::move(sql), MigrationKind::Up};
}

class MigrationRunnerTest : public testing::TempConfigHome {
 protected:
  // Lists the applied migrations as "version:description", for example "1:first", in version
  // order.
  std::vector<std::string> recorded() {
    RawDb raw(db_file("runner.db"));
    return raw.column("SELECT version || ':' || description FROM _korvane_migrations ORDER BY version");
  }
};

TEST_F(MigrationRunnerTest, AppliesPendingVersionsInAscendingOrderOncePerDatabase) {
  // Registered out of order: version 2 depends on version 1's table.
  const MigrationList list = {
      up(2, "second", "-- needs first\nINSERT INTO log VALUES ('second');"),
      up(1, "first", "-- creates the log\nCREATE TABLE log (what TEXT);"),
  };
  {
    SqlPlugin plugin(kAppId);
    plugin.add_migrations(kDb, list);
    plugin.load(kDb);
  }
  {
    // A later start applies nothing again.
    SqlPlugin plugin(kAppId);
    plugin.add_migrations(kDb, list);
    plugin.load(kDb);
    // A single row proves both points: the insert found the table made by version 1, and the
    // second start did not insert again.
    EXPECT_EQ(plugin.select(kDb, "SELECT what FROM log", Json::array()).dump(),
              R"([{"what":"second"}])");
  }
  EXPECT_EQ(recorded(), (std::vector<std::string>{"1:first", "2:second"}));
}

TEST_F(MigrationRunnerTest, LoadingALoadedDatabaseRunsNothing) {
  SqlPlugin plugin(kAppId);
  plugin.add_migrations(kDb, {up(1, "first", "CREATE TABLE a (x);")});
  EXPECT_EQ(plugin.load(kDb), kDb);

  // Version 2 is registered after the database was loaded. The next load returns the same string
  // but applies nothing, so only version 1 stays recorded.
  plugin.add_migrations(kDb, {up(1, "first", "CREATE TABLE a (x);"), up(2, "second", "CREATE TABLE b (x);")});
  EXPECT_EQ(plugin.load(kDb), kDb);

  EXPECT_EQ(recorded(), (std::vector<std::string>{"1:first"}));
}

TEST_F(MigrationRunnerTest, AChangedAppliedMigrationFailsTheLoadAndRunsNothingElse) {
  {
    SqlPlugin plugin(kAppId);
    plugin.add_migrations(kDb, {up(1, "first", "-- v1\nCREATE TABLE a (x);")});
    plugin.load(kDb);
  }
  SqlPlugin plugin(kAppId);
  // Only a comment differs: comments are part of the checksummed text.
  plugin.add_migrations(kDb, {up(1, "first", "-- v1, reworded\nCREATE TABLE a (x);"),
                              up(2, "second", "CREATE TABLE b (x);")});
  try {
    plugin.load(kDb);
    FAIL() << "load succeeded";
  } catch (const MigrationChecksumMismatch& e) {
    EXPECT_EQ(e.version(), 1);
    EXPECT_NE(std::string(e.what()).find("migration 1 (first)"), std::string::npos) << e.what();
  }
  // A failed load leaves the database closed to queries, even though its file exists and holds a
  // valid version 1.
  EXPECT_THROW(plugin.select(kDb, "SELECT 1", Json::array()), DatabaseNotLoaded);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"1:first"}));
  // Version 2 was pending and sound, but the mismatch in version 1 stops the load before it runs.
  EXPECT_FALSE(RawDb(db_file("runner.db")).has_table("b"));
}

// Each migration succeeds or fails as a whole. Version 2 creates a table and an index before its
// last statement fails, and both must be undone, while version 1 stays applied and version 3 is
// never reached.
TEST_F(MigrationRunnerTest, AFailingMigrationLeavesNothingBehindAndIsRetriedOnTheNextLoad) {
  SqlPlugin plugin(kAppId);
  plugin.add_migrations(kDb, {
                                 up(1, "first", "CREATE TABLE a (x);"),
                                 up(2, "broken", "CREATE TABLE b (x);\nCREATE INDEX idx_b ON b (x);\n"
                                                 "INSERT INTO missing VALUES (1);"),
                                 up(3, "third", "CREATE TABLE c (x);"),
                             });
  try {
    plugin.load(kDb);
    FAIL() << "load succeeded";
  } catch (const MigrationFailed& e) {
    EXPECT_EQ(e.version(), 2);
    EXPECT_NE(std::string(e.what()).find("migration 2 (broken) failed: no such table: missing"),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(plugin.select(kDb, "SELECT 1", Json::array()), DatabaseNotLoaded);
  {
    RawDb raw(db_file("runner.db"));
    EXPECT_TRUE(raw.has_table("a"));
    EXPECT_FALSE(raw.has_table("b"));
    EXPECT_TRUE(raw.column("SELECT name FROM sqlite_master WHERE name = 'idx_b'").empty());
    EXPECT_FALSE(raw.has_table("c"));
  }
  EXPECT_EQ(recorded(), (std::vector<std::string>{"1:first"}));

  // The corrected list loads, in the same process as in a new one.
  plugin.add_migrations(kDb, {
                                 up(1, "first", "CREATE TABLE a (x);"),
                                 up(2, "broken", "CREATE TABLE b (x);\nCREATE INDEX idx_b ON b (x);"),
                                 up(3, "third", "CREATE TABLE c (x);"),
                             });
  // Version 2 may change its text here because its failed run was never recorded, so there is no
  // checksum to conflict with. The new list also takes the place of the old one: joined together
  // they would hold version 1 twice, which load refuses.
  EXPECT_EQ(plugin.load(kDb), kDb);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"1:first", "2:broken", "3:third"}));
  EXPECT_TRUE(RawDb(db_file("runner.db")).has_table("c"));
}

TEST_F(MigrationRunnerTest, DownMigrationsAreNeverRunAndDuplicateVersionsAreRefused) {
  SqlPlugin plugin(kAppId);
  plugin.add_migrations(kDb, {up(1, "first", "CREATE TABLE a (x);"),
                              {2, "undo", "DROP TABLE a;", MigrationKind::Down}});
  plugin.load(kDb);
  // The Down entry is neither run nor recorded, so version 2 does not appear.
  EXPECT_EQ(recorded(), (std::vector<std::string>{"1:first"}));
  EXPECT_TRUE(RawDb(db_file("runner.db")).has_table("a"));

  SqlPlugin again(kAppId);
  // A separate file keeps the records of the first database out of this check.
  again.add_migrations("sqlite:dup.db", {up(1, "a", "CREATE TABLE a (x);"), up(1, "b", "CREATE TABLE b (x);")});
  // Registering the duplicate is accepted; the refusal comes from load.
  EXPECT_THROW(again.load("sqlite:dup.db"), SqlError);
}

}  // namespace
}  // namespace korvane::sql
