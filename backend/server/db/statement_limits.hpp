#pragma once
// How long one statement may hold a pooled connection.

namespace korvane {

// Writes and server functions: a 10,000-row upsert takes well under a second.
constexpr int kStatementTimeoutMs = 10'000;
// Table reads: the app reads pages of at most 1000 rows by key, each in tens of milliseconds, and the heaviest
// read-cost check takes about a second on a loaded machine; a read that works longer is one the row limits let
// through but that sorts or scans far more than it returns.
constexpr int kReadStatementTimeoutMs = 5'000;

}  // namespace korvane
