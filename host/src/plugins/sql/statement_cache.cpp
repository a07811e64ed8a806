// Prepared statements kept by their text, least recently used evicted first.
#include "plugins/sql/statement_cache.hpp"

#include "plugins/sql/statement.hpp"

namespace korvane::sql {

// The cache still owns the statement, so it is made ready for its next use here and not finalized.
CachedStatement::~CachedStatement() {
  if (stmt_ == nullptr) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

StatementCache::StatementCache(std::size_t capacity, std::size_t memory_budget)
    : capacity_(capacity), memory_budget_(memory_budget) {}

StatementCache::~StatementCache() { clear(); }

void StatementCache::clear() noexcept {
  // The index goes first, since its keys are views into the texts held by the entries.
  index_.clear();
  for (auto& entry : entries_) sqlite3_finalize(entry.stmt);
  entries_.clear();
  memory_used_ = 0;
}

CachedStatement StatementCache::acquire(sqlite3* db, std::string_view sql) {
  if (const auto it = index_.find(sql); it != index_.end()) {
    // Splicing moves the list node without copying it, so the iterator and the text view in the
    // index stay valid.
    entries_.splice(entries_.begin(), entries_, it->second);
    return CachedStatement(it->second->stmt);
  }
  Statement prepared(db, sql);
  if (prepared.empty()) return CachedStatement(nullptr);
  sqlite3_stmt* stmt = prepared.release();
  const auto bytes = static_cast<std::size_t>(sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_MEMUSED, 0));
  entries_.push_front(Entry{std::string(sql), stmt, bytes});
  // The key must view the entry's own text, because the caller's `sql` may be gone after this
  // call.
  index_.emplace(entries_.front().sql, entries_.begin());
  memory_used_ += bytes;
  evict_to_fit();
  return CachedStatement(stmt);
}

// With a capacity of 2, a third text makes the size 3 and the entry at the back goes.
void StatementCache::evict_to_fit() noexcept {
  // The newest entry always stays: it is the one being handed out.
  while (entries_.size() > 1 && (entries_.size() > capacity_ || memory_used_ > memory_budget_)) {
    Entry& last = entries_.back();
    // Must come before pop_back(), which destroys the text this key views.
    index_.erase(last.sql);
    memory_used_ -= last.bytes;
    sqlite3_finalize(last.stmt);
    entries_.pop_back();
  }
}

}  // namespace korvane::sql
