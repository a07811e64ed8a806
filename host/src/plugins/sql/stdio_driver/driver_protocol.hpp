#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugins/sql/sql_plugin.hpp"

namespace korvane::sql {

// One line of the stdio protocol: a request
//   {"id":…, "cmd":"load"|"execute"|"select"|"close", "db":…, "query":…, "values":[…]}
// answered by {"id":…, "result":…} or {"id":…, "error":"…"}. Results: load →
// the db key, execute → [rowsAffected, lastInsertId], select → {"columns":[…],"rows":[[…],…]},
// close → true. A blank line has no answer.

// A request line read, to be answered on its database's turn; or its answer already, when the
// line could not be a request for any database.
struct RequestLine {
  nlohmann::ordered_json request;
  std::string db;
  std::optional<std::string> answer;
};

// Nothing for a blank line.
std::optional<RequestLine> read_request_line(std::string_view line);

// The answer line (without its newline) to a request that read_request_line gave a db.
std::string answer_request(SqlPlugin& plugin, const nlohmann::ordered_json& request);

}  // namespace korvane::sql
