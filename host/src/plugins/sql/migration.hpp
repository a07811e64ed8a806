/*
 * Describes schema changes as plain data: version identifies and orders them, kind gives their
 * direction.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane::sql {

enum class MigrationKind { Up, Down };

struct Migration {
  std::int64_t version = 0;
  std::string description;
  std::string sql;
  MigrationKind kind = MigrationKind::Up;
};

using MigrationList = std::vector<Migration>;

}  // namespace korvane::sql
