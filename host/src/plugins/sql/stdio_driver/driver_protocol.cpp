/*
 * Turns one line of JSON into a call on the SQL plugin and the outcome into one line of JSON.
 * read_request_line() does just enough to learn which database the request is for, so that the
 * caller can queue it, and answer_request() later runs the command. Failures of a command come up
 * as exceptions and become error answers there, so the helpers throw freely.
 */
#include "plugins/sql/stdio_driver/driver_protocol.hpp"

#include <exception>

#include "json_text.h"

namespace korvane::sql {

namespace {

using Json = nlohmann::ordered_json;

std::string text_field(const Json& request, const char* name) {
  const auto it = request.find(name);
  if (it == request.end() || !it->is_string()) {
    throw SqlError(std::string("request needs a text field \"") + name + "\"");
  }
  return it->get<std::string>();
}

// A reference, not a copy: a pulled page brings thousands of values.
const Json& values_field(const Json& request) {
  // Static, so the reference returned for a request without values stays valid after the call.
  static const Json kNoValues = Json::array();
  const auto it = request.find("values");
  return it == request.end() ? kNoValues : *it;
}

std::string dump(const Json& answer) {
  // Text columns may hold bytes that are not UTF-8; never let that kill the line.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The result as JSON text; a select's rows are written straight from the statement.
std::string run(SqlPlugin& plugin, const Json& request) {
  const std::string cmd = text_field(request, "cmd");
  const std::string db = text_field(request, "db");
  if (cmd == "load") return dump(plugin.load(db));
  if (cmd == "execute") {
    const auto result = plugin.execute(db, text_field(request, "query"), values_field(request));
    // Three changed rows and a last id of 7 give [3,7].
    return dump(Json::array({result.rows_affected, result.last_insert_id}));
  }
  if (cmd == "select") return plugin.select_table(db, text_field(request, "query"), values_field(request));
  if (cmd == "close") {
    plugin.close(db);
    return "true";
  }
  throw SqlError("unknown command \"" + cmd + "\"");
}

// A request without an id is answered with a null id.
Json id_of(const Json& request) { return request.contains("id") ? request["id"] : Json(nullptr); }

std::string error_answer(const Json& id, const std::string& message) {
  return dump(Json{{"id", id}, {"error", message}});
}

}  // namespace

std::optional<RequestLine> read_request_line(std::string_view line) {
  if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) return std::nullopt;

  RequestLine read;
  read.request = parse_json_text(line);
  // Arrays and bare numbers are refused as well, since the field lookups that follow need an
  // object.
  if (read.request.is_discarded() || !read.request.is_object()) {
    read.answer = error_answer(nullptr, "request is not a JSON object");
    return read;
  }
  try {
    read.db = text_field(read.request, "db");
  } catch (const std::exception& e) {
    // A set answer tells the caller to write it at once, as there is no database to queue the
    // request for.
    read.answer = error_answer(id_of(read.request), e.what());
  }
  return read;
}

std::string answer_request(SqlPlugin& plugin, const Json& request) {
  const Json id = id_of(request);
  try {
    const std::string result = run(plugin, request);
    // The result is JSON text already, so it is joined in as it is and not parsed again; closing
    // with id 4 gives {"id":4,"result":true}.
    return "{\"id\":" + dump(id) + ",\"result\":" + result + "}";
  } catch (const std::exception& e) {
    return error_answer(id, e.what());
  }
}

}  // namespace korvane::sql
