/*
 * Checks how a connection string such as "sqlite:name.db" becomes a file path, and that loading
 * creates that file. The tests steer the result through XDG_CONFIG_HOME and HOME, then compare
 * resolve_database_path with the file SqlPlugin really makes. Strings that are not a plain file
 * name must be refused before anything reaches the disk.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "plugins/sql/database_path.hpp"
#include "plugins/sql/sql_plugin.hpp"
#include "temp_config_home.hpp"

namespace korvane::sql {
namespace {

using testing::kAppId;

class DatabasePathTest : public testing::TempConfigHome {};

TEST_F(DatabasePathTest, LoadCreatesTheAppFolderAndFileUnderXdgConfigHome) {
  ASSERT_FALSE(std::filesystem::exists(app_dir()));
  SqlPlugin plugin(kAppId);

  // load gives back the connection string itself, not the resolved path.
  EXPECT_EQ(plugin.load("sqlite:trelnock-gym.db"), "sqlite:trelnock-gym.db");

  EXPECT_TRUE(std::filesystem::is_regular_file(db_file("trelnock-gym.db")));
  EXPECT_EQ(resolve_database_path("sqlite:trelnock-gym.db", kAppId), db_file("trelnock-gym.db"));
}

TEST_F(DatabasePathTest, FallsBackToHomeDotConfigWhenXdgConfigHomeIsUnsetOrRelative) {
  // HOME points into the test's own folder, so the fallback path is created there too.
  setenv("HOME", root().c_str(), 1);
  const auto expected = root() / ".config" / kAppId / "trelnock-gym.db";

  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(resolve_database_path("sqlite:trelnock-gym.db", kAppId), expected);
  setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(resolve_database_path("sqlite:trelnock-gym.db", kAppId), expected);
  // The XDG rules have a relative path ignored, so this must resolve just like an unset variable.
  setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  EXPECT_EQ(resolve_database_path("sqlite:trelnock-gym.db", kAppId), expected);

  SqlPlugin plugin(kAppId);
  plugin.load("sqlite:trelnock-gym.db");
  EXPECT_TRUE(std::filesystem::is_regular_file(expected));
}

TEST_F(DatabasePathTest, RejectsConnectionStringsThatAreNotABareSqliteFileName) {
  // The cases cover a missing or different scheme, an empty name, an absolute path, parent
  // folders, both kinds of slash and the "//" form.
  const char* bad[] = {
      "trelnock-gym.db",       "postgres://localhost/db", "sqlite:",
      "sqlite:/etc/passwd",    "sqlite:../escape.db",     "sqlite:..",
      "sqlite:sub/inner.db",   "sqlite:a\\b.db",          "sqlite://trelnock-gym.db",
  };
  SqlPlugin plugin(kAppId);
  for (const char* connection : bad) {
    SCOPED_TRACE(connection);
    EXPECT_THROW(plugin.load(connection), InvalidConnectionString);
  }
  // Nothing was created anywhere under the config folder.
  EXPECT_TRUE(std::filesystem::is_empty(root()));
}

}  // namespace
}  // namespace korvane::sql
