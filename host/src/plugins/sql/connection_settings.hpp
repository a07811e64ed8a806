#pragma once

namespace korvane::sql {

// What every mirror connection is opened with; the write benchmarks' floor uses the same.
// SQLite's 2 MB default page cache is outgrown by a large gym's indexes: every pulled statement
// then reads back from the file the pages the one before it dropped (negative: KiB, not pages).
inline constexpr const char* kConnectionSettings =
    "PRAGMA journal_mode = WAL; PRAGMA cache_size = -16384";

}  // namespace korvane::sql
