#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plugins/sql/sql_plugin.hpp"

namespace korvane::sql {

// One line of the stdio protocol: a request
//   {"id":…, "cmd":"load"|"execute"|"select"|"close", "db":…, "query":…, "values":[…]}
// answered by {"id":…, "result":…} or {"id":…, "error":"…"}. Results: load →
// the db key, execute → [rowsAffected, lastInsertId], select → {"columns":[…],"rows":[[…],…]},
// close → true. A blank line has no answer.
std::optional<std::string> answer_request_line(SqlPlugin& plugin, std::string_view line);

}  // namespace korvane::sql
