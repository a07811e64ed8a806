/*
 * Checks the gym database's shipped migration list, first as plain data and then by running it
 * through SqlPlugin on a temporary file. Results are read back with RawDb, a separate connection,
 * so the checks look at what is really in the file. The later tests cover how the list gets along
 * with a start-up script that adds columns and may already have created some tables. They also
 * show that the text of an applied migration is frozen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "plugins/sql/gym_migrations.hpp"
#include "plugins/sql/sql_plugin.hpp"
#include "temp_config_home.hpp"

namespace korvane::sql {
namespace {

using Json = nlohmann::ordered_json;
using testing::kAppId;
using testing::RawDb;

const std::string kDb(kGymDatabase);

class GymMigrationsTest : public testing::TempConfigHome {
 protected:
  // The name is spelled out here while kDb comes from the header; both must mean the same file, or
  // the raw checks would look at the wrong one.
  std::filesystem::path file() const { return db_file("trelnock-gym.db"); }

  // Migrations are registered before load because load is what runs them. The plugin is gone on
  // return, so callers go on from the file alone.
  void load_gym_db(MigrationList migrations = gym_desktop_migrations()) {
    SqlPlugin plugin(kAppId);
    plugin.add_migrations(kDb, std::move(migrations));
    plugin.load(kDb);
  }

  // Names come in the table's column order. A table that does not exist gives an empty list rather
  // than an error.
  std::vector<std::string> columns_of(const std::string& table) {
    RawDb raw(file());
    return raw.column("SELECT name FROM pragma_table_info('" + table + "')");
  }

  // Skips SQLite's own objects, such as the automatic indexes behind primary keys, and the table
  // that records applied migrations. Names come back sorted.
  std::vector<std::string> schema_names(const std::string& type) {
    RawDb raw(file());
    return raw.column("SELECT name FROM sqlite_master WHERE type = '" + type +
                      "' AND name NOT LIKE 'sqlite_%' AND name <> '_korvane_migrations' ORDER BY name");
  }
};

TEST_F(GymMigrationsTest, TheTwelveMigrationsAreRegisteredInOrderAndEachStartsWithItsReason) {
  const auto list = gym_desktop_migrations();
  const std::vector<std::string> descriptions = {
      "create_gym_desktop_db", "notification_inbox", "gym_services", "gym_service_patient_notes",
      "local_meta", "sync_rpc_queue", "sync_dead_letters", "exercise_sets",
      "gym_service_patient_consents", "notification_backfill_cursor", "sync_push_bases", "sync_removed_rows"};
  // Stops the test on a mismatch, since the loop indexes both lists with the same counter.
  ASSERT_EQ(list.size(), descriptions.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(descriptions[i]);
    // Versions must run from 1 without gaps: entry 0 is version 1 and entry 11 is version 12.
    EXPECT_EQ(list[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(list[i].description, descriptions[i]);
    EXPECT_EQ(list[i].kind, MigrationKind::Up);
    EXPECT_TRUE(list[i].sql.starts_with("-- ")) << list[i].sql.substr(0, 40);
    // Comparing the last CREATE TABLE with the first CREATE INDEX proves that all tables in a
    // migration come before its indexes. The search is on plain text, so these words inside an SQL
    // comment count too. A migration with an index but no table would fail, as rfind then returns
    // npos, the largest value.
    const auto last_table = list[i].sql.rfind("CREATE TABLE");
    const auto first_index = list[i].sql.find("CREATE INDEX");
    if (first_index != std::string::npos) {
      EXPECT_LT(last_table, first_index);
    }
  }
}

// Compares the full set of table names, so a table too many fails the test just as a missing one
// does.
TEST_F(GymMigrationsTest, AFreshFileGetsAllTwelveVersionsAndTheWholeNativeSchema) {
  load_gym_db();

  RawDb raw(file());
  EXPECT_EQ(raw.column("SELECT version || ':' || description FROM _korvane_migrations ORDER BY version"),
            (std::vector<std::string>{"1:create_gym_desktop_db", "2:notification_inbox", "3:gym_services",
                                      "4:gym_service_patient_notes", "5:local_meta", "6:sync_rpc_queue",
                                      "7:sync_dead_letters", "8:exercise_sets",
                                      "9:gym_service_patient_consents", "10:notification_backfill_cursor",
                                      "11:sync_push_bases", "12:sync_removed_rows"}));

  std::vector<std::string> tables = {
      "profiles", "gyms", "gym_memberships", "gym_invite_codes", "professional_clients",
      "gym_class_templates", "gym_class_instances", "gym_class_bookings", "routines", "routine_days",
      "exercises", "finance_categories", "gym_finances", "gym_member_billing", "notification_inbox",
      "gym_services", "gym_service_practitioners", "gym_practitioner_availability",
      "gym_practitioner_time_off", "gym_service_patients", "gym_service_appointments",
      "gym_service_attendees", "gym_service_packs", "gym_service_patient_notes", "local_meta",
      "sync_rpc_queue", "sync_dead_letters", "exercise_sets", "gym_service_patient_consents",
      "notification_backfill_cursor", "sync_push_bases", "sync_removed_rows"};
  // schema_names returns names in SQLite's byte order, which std::sort matches for these names;
  // the list above can therefore stay in a readable order.
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(schema_names("table"), tables);
  // Counts only indexes created by name, as the automatic ones are filtered out.
  EXPECT_EQ(schema_names("index").size(), 30u);
}

TEST_F(GymMigrationsTest, MigrationOneLeavesOutTheColumnsTheStartUpScriptAdds) {
  load_gym_db();
  const std::vector<std::pair<std::string, std::string>> left_out = {
      {"gyms", "currency"},
      {"gyms", "timezone"},
      {"gyms", "practitioners_can_collect_payments"},
      {"gym_class_templates", "instructor_name"},
      {"gym_class_instances", "instructor_name"},
      {"routine_days", "weekday"},
      {"exercises", "target_rpe"},
      {"gym_finances", "source"},
  };
  for (const auto& [table, column] : left_out) {
    SCOPED_TRACE(table + "." + column);
    const auto columns = columns_of(table);
    // Without this check a misspelled or missing table would pass, because an empty list never
    // contains the column.
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(std::find(columns.begin(), columns.end(), column), columns.end());
  }

  // So the front-end's added-column statements all succeed on a fresh install,
  // and gyms gains its three columns at the end, in that order.
  SqlPlugin plugin(kAppId);
  // This plugin has no migrations registered; it opens the file that load_gym_db has already
  // brought up to date.
  plugin.load(kDb);
  const char* added[] = {
      "ALTER TABLE gyms ADD COLUMN currency TEXT NOT NULL DEFAULT 'USD'",
      "ALTER TABLE gym_finances ADD COLUMN source TEXT NOT NULL DEFAULT 'manual'",
      "ALTER TABLE gyms ADD COLUMN timezone TEXT NOT NULL DEFAULT 'America/Argentina/Buenos_Aires'",
      "ALTER TABLE exercises ADD COLUMN target_rpe INTEGER",
      "ALTER TABLE gym_class_templates ADD COLUMN instructor_name TEXT",
      "ALTER TABLE gym_class_instances ADD COLUMN instructor_name TEXT",
      "ALTER TABLE gyms ADD COLUMN practitioners_can_collect_payments INTEGER NOT NULL DEFAULT 0",
      "ALTER TABLE routine_days ADD COLUMN weekday INTEGER",
  };
  // SQLite refuses to add a column that already exists, so each statement that succeeds confirms
  // that the migrations left the column out.
  for (const char* statement : added) EXPECT_NO_THROW(plugin.execute(kDb, statement, Json::array())) << statement;
  auto gyms = columns_of("gyms");
  // The iterator end() - 3 below is only valid with at least three columns.
  ASSERT_GE(gyms.size(), 3u);
  // ADD COLUMN appends, so the order follows the statements on gyms above: the first, the third
  // and the seventh.
  EXPECT_EQ(std::vector<std::string>(gyms.end() - 3, gyms.end()),
            (std::vector<std::string>{"currency", "timezone", "practitioners_can_collect_payments"}));
}

// Starts from a file where the script ran before any migration, with one row in each table.
// Migrations 6, 7 and 8 must then succeed without replacing the tables or losing the rows.
TEST_F(GymMigrationsTest, TablesTheStartUpScriptCreatedFirstAreLeftAsTheyAre) {
  const char* fixture_tables[] = {"sync_rpc_queue", "sync_dead_letters", "exercise_sets"};
  {
    RawDb raw(file());
    raw.exec(
        "CREATE TABLE IF NOT EXISTS sync_rpc_queue (id TEXT PRIMARY KEY, fn TEXT NOT NULL, args TEXT NOT NULL, "
        "enqueued_at INTEGER NOT NULL, retry_count INTEGER NOT NULL DEFAULT 0, "
        "status TEXT NOT NULL DEFAULT 'pending', last_error TEXT);"
        "CREATE TABLE IF NOT EXISTS sync_dead_letters (table_name TEXT NOT NULL, row_id TEXT NOT NULL, "
        "attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, dead_at INTEGER, PRIMARY KEY (table_name, row_id));"
        "CREATE TABLE IF NOT EXISTS exercise_sets (id TEXT PRIMARY KEY, exercise_id TEXT NOT NULL, "
        "set_number INTEGER NOT NULL, reps TEXT NOT NULL, target_weight TEXT, target_rpe INTEGER, "
        "rest_seconds INTEGER, set_type TEXT NOT NULL DEFAULT 'working', notes TEXT, synced_at INTEGER, "
        "pending_sync INTEGER NOT NULL DEFAULT 0, deleted_at INTEGER);"
        "CREATE INDEX IF NOT EXISTS idx_sync_rpc_queue_enqueued_at ON sync_rpc_queue(enqueued_at);"
        "INSERT INTO sync_rpc_queue (id, fn, args, enqueued_at) VALUES ('q1', 'pay', '{}', 1700000000000);"
        "INSERT INTO sync_dead_letters (table_name, row_id, attempts) VALUES ('gyms', 'g1', 2);"
        "INSERT INTO exercise_sets (id, exercise_id, set_number, reps) VALUES ('s1', 'e1', 1, '8');");
  }
  std::vector<std::string> before;
  for (const char* table : fixture_tables) {
    // sqlite_master keeps the text of each CREATE statement, so comparing it before and after
    // shows whether a table was rebuilt or altered.
    before.push_back(RawDb(file()).column(std::string("SELECT sql FROM sqlite_master WHERE name = '") + table + "'")[0]);
  }

  ASSERT_NO_THROW(load_gym_db());

  RawDb raw(file());
  for (std::size_t i = 0; i < std::size(fixture_tables); ++i) {
    SCOPED_TRACE(fixture_tables[i]);
    EXPECT_EQ(raw.column(std::string("SELECT sql FROM sqlite_master WHERE name = '") + fixture_tables[i] + "'")[0],
              before[i]);
  }
  // The three columns are joined into one string: 'q1', 'pay' and '{}' give "q1pay{}".
  EXPECT_EQ(raw.column("SELECT id || fn || args FROM sync_rpc_queue"), std::vector<std::string>{"q1pay{}"});
  // The row was stored with 2, not the default 0, so a recreated row would be noticed.
  EXPECT_EQ(raw.column("SELECT attempts FROM sync_dead_letters"), std::vector<std::string>{"2"});
  EXPECT_EQ(raw.column("SELECT id FROM exercise_sets"), std::vector<std::string>{"s1"});
  // Versions 6 to 8 count as applied even though their tables were already there, so later loads
  // do not run them again.
  EXPECT_EQ(raw.column("SELECT count(*) FROM _korvane_migrations WHERE version IN (6, 7, 8)"),
            std::vector<std::string>{"3"});
  // The start-up script never creates this index; migration 8 adds it.
  EXPECT_EQ(raw.column("SELECT name FROM sqlite_master WHERE name = 'idx_exercise_sets_exercise_id'").size(), 1u);
}

TEST_F(GymMigrationsTest, AChangedTextOfAppliedMigrationOneFailsTheLoad) {
  load_gym_db();
  auto changed = gym_desktop_migrations();
  // The added line is only an SQL comment and changes nothing in the schema, yet the text no
  // longer matches what was recorded for version 1.
  changed[0].sql += "\n-- an afterthought\n";

  SqlPlugin plugin(kAppId);
  plugin.add_migrations(kDb, changed);
  try {
    plugin.load(kDb);
    FAIL() << "load succeeded";
  } catch (const MigrationChecksumMismatch& e) {
    EXPECT_EQ(e.version(), 1);
    // The message must name both version and description, so that a failed start points to the
    // migration at fault.
    EXPECT_NE(std::string(e.what()).find("migration 1 (create_gym_desktop_db)"), std::string::npos);
  }
  // The shipped list still loads.
  SqlPlugin shipped(kAppId);
  shipped.add_migrations(kDb, gym_desktop_migrations());
  EXPECT_EQ(shipped.load(kDb), kDb);
}

}  // namespace
}  // namespace korvane::sql
