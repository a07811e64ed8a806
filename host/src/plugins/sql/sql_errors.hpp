#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace korvane::sql {

// Every failure of the SQL plugin; what() is the text handed to the caller.
class SqlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The connection string names no database this plugin can open safely.
class InvalidConnectionString : public SqlError {
 public:
  using SqlError::SqlError;
};

// A command named a database that was never loaded (or was closed).
class DatabaseNotLoaded : public SqlError {
 public:
  using SqlError::SqlError;
};

// SQLite refused a statement; code() is SQLite's extended result code.
class StatementFailed : public SqlError {
 public:
  StatementFailed(const std::string& message, int code) : SqlError(message), code_(code) {}
  int code() const noexcept { return code_; }

 private:
  int code_;
};

// A query held more than one statement; each call runs exactly one.
class MultipleStatements : public SqlError {
 public:
  using SqlError::SqlError;
};

// The values given do not fit the statement's placeholders.
class InvalidParameters : public SqlError {
 public:
  using SqlError::SqlError;
};

// An applied migration's text no longer matches what was applied.
class MigrationChecksumMismatch : public SqlError {
 public:
  MigrationChecksumMismatch(const std::string& message, std::int64_t version)
      : SqlError(message), version_(version) {}
  std::int64_t version() const noexcept { return version_; }

 private:
  std::int64_t version_;
};

// A pending migration could not be applied; nothing of it was kept.
class MigrationFailed : public SqlError {
 public:
  MigrationFailed(const std::string& message, std::int64_t version)
      : SqlError(message), version_(version) {}
  std::int64_t version() const noexcept { return version_; }

 private:
  std::int64_t version_;
};

}  // namespace korvane::sql
