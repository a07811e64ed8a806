// korvane-sql: the SQL plugin over stdin/stdout, one JSON request per line, so
// the front-end's data-layer tests run against the real native SQL code.
#include <iostream>
#include <string>

#include "plugins/sql/stdio_driver/driver_protocol.hpp"
#include "plugins/sql/gym_migrations.hpp"
#include "plugins/sql/sql_plugin.hpp"

namespace {
constexpr const char* kAppIdentifier = "com.bramblewicks.korvane.gym.desktop";
}

int main() {
  std::ios::sync_with_stdio(false);
  korvane::sql::SqlPlugin plugin(kAppIdentifier);
  plugin.add_migrations(std::string(korvane::sql::kGymDatabase),
                        korvane::sql::gym_desktop_migrations());

  std::string line;
  while (std::getline(std::cin, line)) {
    if (auto answer = korvane::sql::answer_request_line(plugin, line)) {
      std::cout << *answer << '\n' << std::flush;
    }
  }
  return 0;
}
