// korvane-sql: the SQL plugin over stdin/stdout, one JSON request per line, so
// the front-end's data-layer tests run against the real native SQL code.
// As in the host, a request is read while the one before it runs: each database
// takes its statements in order on a worker of its own.
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "plugins/sql/gym_migrations.hpp"
#include "plugins/sql/sql_plugin.hpp"
#include "plugins/sql/stdio_driver/driver_protocol.hpp"
#include "work_queue.h"

namespace {
constexpr const char* kAppIdentifier = "com.bramblewicks.korvane.gym.desktop";
}

int main() {
  std::ios::sync_with_stdio(false);
  // Reading must not flush the answers: the workers write them, under the lock below.
  std::cin.tie(nullptr);
  korvane::sql::SqlPlugin plugin(kAppIdentifier);
  plugin.add_migrations(std::string(korvane::sql::kGymDatabase),
                        korvane::sql::gym_desktop_migrations());

  std::mutex out_mutex;
  const auto write_answer = [&out_mutex](const std::string& answer) {
    std::lock_guard lock(out_mutex);
    std::cout << answer << '\n' << std::flush;
  };
  std::map<std::string, std::unique_ptr<korvane::WorkQueue>> workers;

  std::string line;
  while (std::getline(std::cin, line)) {
    auto read = korvane::sql::read_request_line(line);
    if (!read) continue;
    if (read->answer) {
      write_answer(*read->answer);
      continue;
    }
    auto& worker = workers[read->db];
    if (!worker) worker = std::make_unique<korvane::WorkQueue>(1);
    worker->post([&plugin, &write_answer, request = std::move(read->request)] {
      write_answer(korvane::sql::answer_request(plugin, request));
    });
  }
  workers.clear();  // each finishes the requests already read
  return 0;
}
