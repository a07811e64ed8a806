// Prepared statements kept by their text, so a write repeated with new values (a pulled page) is compiled once.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane::sql {

class StatementCache;

// A statement taken from the cache; giving it back resets it and clears its values,
// so no statement keeps a read open or holds a caller's values after its call.
class CachedStatement {
 public:
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;
  ~CachedStatement();

  sqlite3_stmt* get() const noexcept { return stmt_; }
  bool empty() const noexcept { return stmt_ == nullptr; }

 private:
  friend class StatementCache;
  explicit CachedStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_ = nullptr;
};

class StatementCache {
 public:
  // Keeps at most `capacity` statements and about `memory_budget` bytes of them; the least
  // recently used go first.
  StatementCache(std::size_t capacity, std::size_t memory_budget);
  ~StatementCache();
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  // The prepared statement for `sql` (one statement, as `Statement` requires); empty when
  // the text holds none. Preparation errors throw as `Statement` does.
  CachedStatement acquire(sqlite3* db, std::string_view sql);

  // Finalizes every kept statement (before the database closes).
  void clear() noexcept;

  std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
    std::size_t bytes;
  };
  void evict_to_fit() noexcept;

  std::size_t capacity_;
  std::size_t memory_budget_;
  std::size_t memory_used_ = 0;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

}  // namespace korvane::sql
