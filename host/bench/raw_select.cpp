// The baseline for a select through the host: the same statement on the same rows, run
// with SQLite's C API directly (prepare, step every row, read every column, finalize).
//
//   raw-select <database file> <seed sql> <select sql> <selects per batch> <batches>
//
// Prints one JSON line: {"rows": <rows per select>, "batchMs": [<mean per select in each batch>]}.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void fail(sqlite3* db, const char* what) {
  std::fprintf(stderr, "raw-select: %s: %s\n", what, db ? sqlite3_errmsg(db) : "out of memory");
  std::exit(1);
}

// Reads each value the way a caller would keep it, so the compiler cannot drop the reads.
std::size_t read_rows(sqlite3* db, const char* sql, std::size_t& checksum) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) fail(db, "prepare");
  std::size_t rows = 0;
  int columns = sqlite3_column_count(statement);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < columns; ++c) {
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_INTEGER: checksum += static_cast<std::size_t>(sqlite3_column_int64(statement, c)); break;
        case SQLITE_FLOAT: checksum += static_cast<std::size_t>(sqlite3_column_double(statement, c)); break;
        case SQLITE_TEXT:
        case SQLITE_BLOB: {
          std::string value(reinterpret_cast<const char*>(sqlite3_column_blob(statement, c)),
                            static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
          checksum += value.size();
          break;
        }
        default: break;
      }
    }
  }
  if (rc != SQLITE_DONE) fail(db, "step");
  sqlite3_finalize(statement);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <database file> <seed sql> <select sql> <selects per batch> <batches>\n", argv[0]);
    return 2;
  }
  int iterations = std::atoi(argv[4]);
  int batches = std::atoi(argv[5]);
  if (iterations <= 0 || batches <= 0) {
    std::fprintf(stderr, "raw-select: selects per batch and batches must be positive\n");
    return 2;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) fail(db, "open");
  char* message = nullptr;
  if (sqlite3_exec(db, argv[2], nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "raw-select: seed: %s\n", message ? message : "failed");
    return 1;
  }
  std::size_t checksum = 0;
  std::size_t rows = 0;
  for (int i = 0; i < std::max(1, iterations / 10); ++i) rows = read_rows(db, argv[3], checksum);  // warm-up
  std::string means;
  for (int b = 0; b < batches; ++b) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) read_rows(db, argv[3], checksum);
    std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    char mean[32];
    std::snprintf(mean, sizeof mean, "%s%.6f", b ? ", " : "", elapsed.count() / iterations);
    means += mean;
  }
  sqlite3_close(db);
  std::printf("{\"rows\": %zu, \"batchMs\": [%s], \"checksum\": %zu}\n", rows, means.c_str(), checksum);
  return 0;
}
