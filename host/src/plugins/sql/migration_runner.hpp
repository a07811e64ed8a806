#pragma once

#include "plugins/sql/connection.hpp"
#include "plugins/sql/migration.hpp"

namespace korvane::sql {

// Brings the database up to the given list: checks every already applied
// version against its recorded checksum (a changed text throws
// MigrationChecksumMismatch before anything runs), then applies the pending
// up migrations in ascending version order, each in its own transaction
// together with its record, so a failing one leaves nothing behind and is
// retried at the next load (MigrationFailed).
void apply_migrations(Connection& connection, const MigrationList& migrations);

}  // namespace korvane::sql
