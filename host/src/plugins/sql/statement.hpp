#pragma once

#include <sqlite3.h>

#include <string_view>

namespace korvane::sql {

// One prepared statement. The text must hold a single statement: anything but
// whitespace and comments after it is refused, so a caller's script is never
// half run. Text with no statement at all prepares to an empty statement.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  sqlite3_stmt* get() const noexcept { return stmt_; }
  bool empty() const noexcept { return stmt_ == nullptr; }
  // Hands the statement over; the caller finalizes it.
  sqlite3_stmt* release() noexcept {
    sqlite3_stmt* stmt = stmt_;
    stmt_ = nullptr;
    return stmt;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace korvane::sql
