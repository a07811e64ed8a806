#pragma once

#include <string_view>

#include "plugins/sql/migration.hpp"

namespace korvane::sql {

// The app's local database and the migrations registered for it.
inline constexpr std::string_view kGymDatabase = "sqlite:trelnock-gym.db";

// Versions 1 to 10, ascending, built from host/src/migrations/*.sql at compile
// time so the checksummed text is exactly the shipped file's bytes.
MigrationList gym_desktop_migrations();

}  // namespace korvane::sql
