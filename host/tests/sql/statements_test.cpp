/*
 * Runs the plugin's execute, select and select_table against an on-disk SQLite database and checks
 * the JSON that comes back. The fixture loads one database per test and creates a small table;
 * tests fill it through execute and read it back through select or select_table. Many checks
 * compare dumped JSON as text, so column order counts as well as values. Failing calls are
 * expected to throw, and the table is then read again to see what was left behind.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "plugins/sql/sql_plugin.hpp"
#include "temp_config_home.hpp"

namespace korvane::sql {
namespace {

using Json = nlohmann::ordered_json;
using testing::kAppId;

// GoogleTest builds a new fixture object for each test, so rows, closed databases and loaded state
// never carry over from one test to the next.
class StatementsTest : public testing::TempConfigHome {
 protected:
  void SetUp() override {
    // Must come first: it points XDG_CONFIG_HOME at the temporary folder, and a load before it
    // would run under the user's own environment.
    TempConfigHome::SetUp();
    plugin_.load(kDb);
    // The check gives tests a cheap way to fail a write: n = 2 is accepted, n = 3 is not. A NULL n
    // passes, so inserts may leave it out, and SQLite assigns an omitted id.
    plugin_.execute(kDb, "CREATE TABLE items (id INTEGER PRIMARY KEY, name TEXT, n INTEGER CHECK (n < 3))",
                    Json::array());
  }

  Json rows(const std::string& query, Json values = Json::array()) {
    return plugin_.select(kDb, query, values);
  }

  static constexpr const char* kDb = "sqlite:test.db";
  // Destroyed after TearDown, so a database can still be open while its folder is being removed.
  SqlPlugin plugin_{kAppId};
};

TEST_F(StatementsTest, RowsKeepTheStatementsColumnOrder) {
  // The aliases are deliberately not alphabetical; a JSON type with sorted keys would give a, m,
  // z.
  const Json result = rows("SELECT 3 AS z, 1 AS a, 2 AS m");
  EXPECT_EQ(result.dump(), R"([{"z":3,"a":1,"m":2}])");
}

TEST_F(StatementsTest, SelectOfNoRowsIsAnEmptyList) {
  // An unfilled Json value would dump as null, so the text also shows that a list was made.
  EXPECT_EQ(rows("SELECT * FROM items").dump(), "[]");
}

TEST_F(StatementsTest, ExecuteReportsRowsAffectedAndLastInsertId) {
  auto inserted = plugin_.execute(kDb, "INSERT INTO items (name, n) VALUES (?, ?), (?, ?)",
                                  Json::array({"a", 1, "b", 2}));
  // One statement adds two rows to an empty table, which get ids 1 and 2; the last id is therefore
  // 2.
  EXPECT_EQ(inserted.rows_affected, 2u);
  EXPECT_EQ(inserted.last_insert_id, 2);

  auto updated = plugin_.execute(kDb, "UPDATE items SET name = ? WHERE n = ?", Json::array({"c", 2}));
  EXPECT_EQ(updated.rows_affected, 1u);

  // A statement that changes no rows must not echo the previous count.
  auto ddl = plugin_.execute(kDb, "CREATE TABLE other (x)", Json::array());
  // SQLite's own change counter is not reset by DDL or reads and would still say 1 from the update
  // above.
  EXPECT_EQ(ddl.rows_affected, 0u);
  auto read = plugin_.execute(kDb, "SELECT * FROM items", Json::array());
  EXPECT_EQ(read.rows_affected, 0u);
}

TEST_F(StatementsTest, WritesWithReturningGiveTheirRowsThroughSelectAndAreKept) {
  plugin_.execute(kDb, "INSERT INTO items (id, name, n) VALUES (1, 'a', 0), (2, 'b', 1)", Json::array());

  // The increments give 0 to 1 and 1 to 2, both still within the check.
  const Json returned = rows("UPDATE items SET n = n + 1 RETURNING id, n", Json::array());
  EXPECT_EQ(returned.dump(), R"([{"id":1,"n":1},{"id":2,"n":2}])");

  // Reading again shows the update was kept and ran once; a second run would have pushed row 2 to
  // 3 and failed the check.
  EXPECT_EQ(rows("SELECT n FROM items ORDER BY id").dump(), R"([{"n":1},{"n":2}])");
}

TEST_F(StatementsTest, ValuesKeepTheirSqliteTypes) {
  struct Case {
    const char* name;
    const char* expression;
    Json values;
    Json expected;
  };
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so a detour through
  // floating point would return a number one lower.
  const std::vector<Case> cases = {
      {"integer", "?", Json::array({42}), 42},
      {"large integer", "?", Json::array({9007199254740993LL}), 9007199254740993LL},
      {"negative integer", "?", Json::array({-7}), -7},
      {"real", "?", Json::array({12.5}), 12.5},
      {"whole real stays real", "CAST(3 AS REAL)", Json::array(), 3.0},
      {"text", "?", Json::array({"héllo"}), "héllo"},
      {"null", "?", Json::array({nullptr}), nullptr},
      {"true binds as 1", "?", Json::array({true}), 1},
      {"false binds as 0", "?", Json::array({false}), 0},
      {"object binds as its JSON text", "?", Json::array({Json{{"b", 1}, {"a", 2}}}),
       R"({"b":1,"a":2})"},
      {"array binds as its JSON text", "?", Json::array({Json::array({1, "x"})}), R"([1,"x"])"},
      {"blob reads as bytes", "x'00ff10'", Json::array(), Json::array({0, 255, 16})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Json result = rows(std::string("SELECT ") + c.expression + " AS v", c.values);
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0]["v"], c.expected);
    // Json compares numbers by value, so 3 equals 3.0 above; only the type tells a real from an
    // integer.
    EXPECT_EQ(result[0]["v"].type(), c.expected.type());
    const Json table = Json::parse(plugin_.select_table(kDb, std::string("SELECT ") + c.expression + " AS v", c.values));
    EXPECT_EQ(table["rows"][0][0], c.expected);
    // Parsed text reads whole numbers back as unsigned; the kind of value is what counts.
    const auto kind = [](const Json& v) { return v.is_number_unsigned() ? Json::value_t::number_integer : v.type(); };
    // The real 3.0 must be written with its fraction, since a bare 3 would parse as a whole number
    // and differ here.
    EXPECT_EQ(kind(table["rows"][0][0]), kind(c.expected));
  }
}

TEST_F(StatementsTest, TableAnswerNamesColumnsOnceAndKeepsEveryColumnInOrder) {
  plugin_.execute(kDb, "INSERT INTO items (id, name, n) VALUES (1, 'a', 0), (2, NULL, 1)", Json::array());
  struct Case {
    const char* name;
    const char* query;
    const char* expected;
  };
  // Rows are arrays because objects would lose information: two id keys would collapse into one,
  // and JavaScript moves a key such as "1" ahead of "b". The value 1e999 overflows to infinity,
  // which JSON cannot express, so null is expected.
  const std::vector<Case> cases = {
      {"rows in order", "SELECT n, name, id FROM items ORDER BY id",
       R"({"columns":["n","name","id"],"rows":[[0,"a",1],[1,null,2]]})"},
      {"alike names stay apart", "SELECT id, id FROM items WHERE id = 1", R"({"columns":["id","id"],"rows":[[1,1]]})"},
      {"number-like names keep their place", "SELECT 'x' AS b, 'y' AS \"1\"",
       R"({"columns":["b","1"],"rows":[["x","y"]]})"},
      {"no rows", "SELECT id FROM items WHERE id = 9", R"({"columns":["id"],"rows":[]})"},
      {"no statement", "-- nothing", R"({"columns":[],"rows":[]})"},
      {"not finite reals", "SELECT 1e999 AS v", R"({"columns":["v"],"rows":[[null]]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(plugin_.select_table(kDb, c.query, Json::array()), c.expected);
  }
}

TEST_F(StatementsTest, TableAnswerTextIsValidJsonWhateverTheBytes) {
  struct Case {
    const char* name;
    std::string stored;
    std::string read;
  };
  // Each undecodable byte becomes one U+FFFD (EF BF BD): the cut sequence E6 97 gives two, the
  // surrogate ED A0 80 three. Literals are split after a hex escape because it would otherwise
  // swallow the following b or d as another digit.
  const std::vector<Case> cases = {
      {"quotes and backslashes", R"(say "hi" \ bye)", R"(say "hi" \ bye)"},
      {"control characters", std::string("a\nb\tc\x01" "d", 7), std::string("a\nb\tc\x01" "d", 7)},
      {"multi-byte text", "héllo 日本 🏋", "héllo 日本 🏋"},
      {"a stray byte", "a\xff" "b", "a\xEF\xBF\xBD" "b"},
      {"a cut sequence at the end", "ab\xE6\x97", "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"an encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string hex = [&] {
      std::string out;
      static constexpr char kHex[] = "0123456789abcdef";
      // The bytes are read as unsigned so that 0xff shifts to index 15 and not to a negative one.
      for (const unsigned char b : c.stored) { out += kHex[b >> 4]; out += kHex[b & 0xF]; }
      return out;
    }();
    // A hex blob literal needs no escaping for quotes or control bytes, and the cast relabels the
    // bytes as text without repairing them.
    const std::string answer = plugin_.select_table(kDb, "SELECT CAST(x'" + hex + "' AS TEXT) AS v", Json::array());
    const Json table = Json::parse(answer);  // throws on invalid JSON or UTF-8
    EXPECT_EQ(table["rows"][0][0].get<std::string>(), c.read);
  }
}

TEST_F(StatementsTest, BadStatementsFailWithAClearErrorAndChangeNothing) {
  plugin_.execute(kDb, "INSERT INTO items (id, name, n) VALUES (1, 'a', 1), (2, 'b', 2)", Json::array());
  const std::string before = rows("SELECT * FROM items ORDER BY id").dump();

  struct Case {
    const char* name;
    const char* query;
    Json values;
    const char* message_part;
  };
  // The table named other does not exist in this test, yet the error expected is the one about a
  // second statement, not a missing table.
  const std::vector<Case> cases = {
      {"syntax error", "UPDATE items SETT n = 0", Json::array(), "near \"SETT\": syntax error"},
      {"missing table", "DELETE FROM nope", Json::array(), "no such table: nope"},
      // Row 1 passes the check, row 2 fails it: the whole statement must roll back.
      {"constraint on a later row", "UPDATE items SET n = n + 1", Json::array(), "CHECK constraint failed"},
      {"second statement", "DELETE FROM items; DELETE FROM other", Json::array(), "more than one statement"},
      {"too few values", "UPDATE items SET name = ? WHERE id = ?", Json::array({"x"}), "expects 2 value(s) but 1"},
      {"too many values", "DELETE FROM items WHERE id = ?", Json::array({1, 2}), "expects 1 value(s) but 2"},
      {"values not a list", "DELETE FROM items WHERE id = ?", Json{{"id", 1}}, "list of positional"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both entry points must reject the same input with the same message, and the table is
    // compared after each attempt, so damage is pinned to one call.
    for (const bool through_select : {false, true}) {
      try {
        if (through_select) {
          rows(c.query, c.values);
        } else {
          plugin_.execute(kDb, c.query, c.values);
        }
        // Reached only when nothing was thrown; it records the failure and lets the remaining
        // cases run.
        ADD_FAILURE() << "no error for " << c.query;
      } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      }
      EXPECT_EQ(rows("SELECT * FROM items ORDER BY id").dump(), before);
    }
  }
}

TEST_F(StatementsTest, ARepeatedStatementRunsWithEachCallsOwnValuesEvenAfterAFailedRun) {
  const char* insert = "INSERT INTO items (id, name, n) VALUES (?, ?, ?)";
  plugin_.execute(kDb, insert, Json::array({1, "a", 1}));
  // The value 5 breaks the check after the statement has started, so the next call with this same
  // text must begin from a clean state.
  EXPECT_THROW(plugin_.execute(kDb, insert, Json::array({2, "b", 5})), SqlError);
  // Binding null shows that "b" from the failed call does not linger in the second parameter.
  plugin_.execute(kDb, insert, Json::array({3, nullptr, 2}));
  EXPECT_EQ(rows("SELECT * FROM items ORDER BY id").dump(),
            R"([{"id":1,"name":"a","n":1},{"id":3,"name":null,"n":2}])");
  // Reads answered again give the rows of the moment, not of the first run.
  EXPECT_EQ(rows("SELECT COUNT(*) AS c FROM items WHERE n > ?", Json::array({0})).dump(), R"([{"c":2}])");
  plugin_.execute(kDb, "DELETE FROM items WHERE id = ?", Json::array({1}));
  // Rows 1 and 3 both had n above 0; with row 1 deleted, the same text and value must now count
  // one.
  EXPECT_EQ(rows("SELECT COUNT(*) AS c FROM items WHERE n > ?", Json::array({0})).dump(), R"([{"c":1}])");
}

TEST_F(StatementsTest, ARepeatedStatementFollowsSchemaChanges) {
  const char* read = "SELECT * FROM items";
  const char* none = "SELECT * FROM items WHERE id = 99";
  plugin_.execute(kDb, "INSERT INTO items (id, name, n) VALUES (1, 'a', 1)", Json::array());
  EXPECT_EQ(rows(read).dump(), R"([{"id":1,"name":"a","n":1}])");
  // With no row to take names from, the columns have to come from the statement itself.
  EXPECT_EQ(plugin_.select_table(kDb, none, Json::array()), R"({"columns":["id","name","n"],"rows":[]})");
  plugin_.execute(kDb, "ALTER TABLE items ADD COLUMN extra TEXT DEFAULT 'x'", Json::array());
  EXPECT_EQ(rows(read).dump(), R"([{"id":1,"name":"a","n":1,"extra":"x"}])");
  EXPECT_EQ(plugin_.select_table(kDb, read, Json::array()), R"({"columns":["id","name","n","extra"],"rows":[[1,"a",1,"x"]]})");
  // A table answer with no rows still names the columns of now.
  EXPECT_EQ(plugin_.select_table(kDb, none, Json::array()), R"({"columns":["id","name","n","extra"],"rows":[]})");
  plugin_.execute(kDb, "DROP TABLE items", Json::array());
  EXPECT_THROW(rows(read), SqlError);
  plugin_.execute(kDb, "CREATE TABLE items (id INTEGER PRIMARY KEY)", Json::array());
  // The same text failed while the table was gone and must work again once a table of that name
  // exists.
  EXPECT_EQ(rows(read).dump(), "[]");
}

TEST_F(StatementsTest, ManyDifferentStatementsAllAnswerRightly) {
  // More distinct texts than any cache keeps, then the first ones again.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 200; ++i) {
      // The number is part of the text, making 200 distinct statements, while the round is bound;
      // a stale answer in round two would show w as 0.
      const std::string query = "SELECT " + std::to_string(i) + " AS v, ? AS w";
      EXPECT_EQ(rows(query, Json::array({round})).dump(),
                "[{\"v\":" + std::to_string(i) + ",\"w\":" + std::to_string(round) + "}]");
    }
  }
}

TEST_F(StatementsTest, TrailingCommentsAndSemicolonsAreNotExtraStatements) {
  plugin_.execute(kDb, "INSERT INTO items (name) VALUES ('a'); -- done\n", Json::array());
  EXPECT_EQ(rows("SELECT name FROM items;  ").dump(), R"([{"name":"a"}])");
  // A comment-only piece of a split script is harmless.
  EXPECT_EQ(plugin_.execute(kDb, "-- nothing here\n", Json::array()).rows_affected, 0u);
  EXPECT_EQ(rows("  ").dump(), "[]");
}

TEST_F(StatementsTest, CommandsOnADatabaseThatIsNotLoadedFail) {
  // SetUp loads only kDb, so this name is unknown to the plugin.
  EXPECT_THROW(plugin_.execute("sqlite:other.db", "SELECT 1", Json::array()), DatabaseNotLoaded);
  EXPECT_THROW(plugin_.select("sqlite:other.db", "SELECT 1", Json::array()), DatabaseNotLoaded);
  EXPECT_THROW(plugin_.close("sqlite:other.db"), DatabaseNotLoaded);

  plugin_.close(kDb);
  EXPECT_THROW(rows("SELECT 1"), DatabaseNotLoaded);
  // Reloading reopens the same file with its data.
  plugin_.load(kDb);
  // Nothing recreates the table after the reload, so a count of 1 means the schema came from the
  // file.
  EXPECT_EQ(rows("SELECT count(*) AS c FROM sqlite_master WHERE name = 'items'").dump(),
            R"([{"c":1}])");
}

TEST_F(StatementsTest, OneWorkerPerDatabaseRunsConcurrentlyWithoutLosingWrites) {
  plugin_.load("sqlite:second.db");
  plugin_.execute("sqlite:second.db", "CREATE TABLE t (x)", Json::array());
  constexpr int kPerThread = 200;
  std::atomic<int> failures{0};
  auto writer = [&](const std::string& db, const std::string& table) {
    for (int i = 0; i < kPerThread; ++i) {
      // An exception leaving a thread function would terminate the whole test program, so errors
      // are counted and checked after the joins.
      try {
        plugin_.execute(db, "INSERT INTO " + table + " DEFAULT VALUES", Json::array());
      } catch (const SqlError&) {
        ++failures;
      }
    }
  };
  std::vector<std::thread> threads;
  // Two writers compete for one database while the third has its own; all three share the plugin
  // object.
  threads.emplace_back(writer, kDb, "items");
  threads.emplace_back(writer, kDb, "items");
  threads.emplace_back(writer, "sqlite:second.db", "t");
  for (auto& t : threads) t.join();

  EXPECT_EQ(failures.load(), 0);
  // Two threads of 200 inserts must leave 400 rows; fewer would mean a lost write.
  EXPECT_EQ(rows("SELECT count(*) AS c FROM items")[0]["c"], 2 * kPerThread);
  EXPECT_EQ(plugin_.select("sqlite:second.db", "SELECT count(*) AS c FROM t", Json::array())[0]["c"],
            kPerThread);
}

}  // namespace
}  // namespace korvane::sql
