/*
 * Gives SQL tests an isolated config folder and a way to reach database files without the plugin.
 * The fixture redirects the environment in SetUp and undoes it in TearDown, and its path helpers
 * name files below that folder, which the raw handle can open.
 */
#pragma once

#include <sqlite3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace korvane::sql::testing {

inline constexpr const char* kAppId = "com.bramblewicks.korvane.gym.desktop";

// Points XDG_CONFIG_HOME at a fresh temporary folder for one test, so no test
// ever touches the real ~/.config; restores the environment afterwards.
class TempConfigHome : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before anything changes; an empty optional records that the variable was not set.
    saved_xdg_ = read_env("XDG_CONFIG_HOME");
    saved_home_ = read_env("HOME");
    // mkdtemp needs the six X characters at the end and overwrites them in place, hence a mutable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-sql-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
  }

  void TearDown() override {
    restore_env("XDG_CONFIG_HOME", saved_xdg_);
    restore_env("HOME", saved_home_);
    std::error_code ec;
    // The error_code overload does not throw, so a failed cleanup cannot fail the test.
    std::filesystem::remove_all(root_, ec);
  }

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path app_dir() const { return root_ / kAppId; }
  std::filesystem::path db_file(const std::string& name) const { return app_dir() / name; }

 private:
  // Copies the value, since the pointer from getenv may not survive a later setenv.
  static std::optional<std::string> read_env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  static void restore_env(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      // Unset and empty are different states, so a missing variable is removed again, not set to
      // "".
      unsetenv(name);
    }
  }

  std::filesystem::path root_;
  std::optional<std::string> saved_xdg_;
  std::optional<std::string> saved_home_;
};

// Direct access to a database file, bypassing the plugin, for fixtures and checks.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file) {
    // SQLite creates a missing file but not its folders.
    std::filesystem::create_directories(file.parent_path());
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
  }
  ~RawDb() { sqlite3_close(db_); }
  // A copy would close the same handle twice.
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // Copied before sqlite3_free releases SQLite's buffer.
      std::string message = error != nullptr ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error(message);
    }
  }

  // First column of every row, as text ("NULL" for null).
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(db_));
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      // The pointer lasts only until the next step, so the text is copied at once. A stored text
      // "NULL" looks the same as a real null.
      const auto* text = sqlite3_column_text(stmt, 0);
      out.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
    }
    sqlite3_finalize(stmt);
    return out;
  }

  bool has_table(const std::string& name) {
    // The match is exact, including case, and views are not counted.
    return !column("SELECT name FROM sqlite_master WHERE type = 'table' AND name = '" + name + "'")
                .empty();
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace korvane::sql::testing
