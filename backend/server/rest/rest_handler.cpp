// One transaction per request under the caller's role and claims; Prefer chooses a write's answer and conflict handling.
#include "rest/rest_handler.hpp"
#include "http/request_json.hpp"

#include "db/statement_limits.hpp"
#include "rest/body_rows.hpp"
#include "rest/pg_error.hpp"
#include "rest/read_answer.hpp"
#include "rest/rest_query.hpp"
#include "rest/sql_builder.hpp"

#include <libpq-fe.h>

#include <iostream>
#include <set>

namespace korvane {
namespace {

// Answers table reads, table writes and function calls. table() checks the schema profile, parses
// the query string and hands over to read() or write(), while rpc() takes its arguments from the
// body. Statements are built before a pooled connection is held to run them, so a request that
// cannot be built costs none. A transaction is then opened under the caller's identity and tested
// for an ended session before anything runs. Commit comes after the result has passed its checks,
// so an early return leaves the work uncommitted.
struct Preferences {
  bool representation = false;
  sql::Conflict conflict = sql::Conflict::none;
  bool count_exact = false;
  bool rollback = false;
};

std::string trim(std::string s) {
  auto b = s.find_first_not_of(" \t");
  auto e = s.find_last_not_of(" \t");
  // A string of blanks alone has no first non-blank, and substr from npos would throw.
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

Preferences read_preferences(const HttpRequest& request) {
  Preferences p;
  std::string all = request.header("prefer");
  std::size_t start = 0;
  // With "count=exact, tx=rollback" the comma is at 11, so the second token starts at 12 and loses
  // its blank in trim. The end is then 24 and start becomes 25, which stops the loop. An empty
  // header makes one pass with an empty token that matches nothing.
  while (start <= all.size()) {
    auto end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    auto token = trim(all.substr(start, end - start));
    // Tokens must match exactly and unknown ones are skipped without an error. When both
    // resolutions are given, the later one wins.
    if (token == "return=representation") p.representation = true;
    else if (token == "resolution=merge-duplicates") p.conflict = sql::Conflict::merge;
    else if (token == "resolution=ignore-duplicates") p.conflict = sql::Conflict::ignore;
    else if (token == "count=exact" || token == "count=planned" || token == "count=estimated") p.count_exact = true;
    else if (token == "tx=rollback") p.rollback = true;
    start = end + 1;
  }
  return p;
}

bool wants_single_object(const HttpRequest& request) {
  // Only the start of the header is compared, so parameters may follow the media type.
  return request.header("accept").rfind("application/vnd.pgrst.object+json", 0) == 0;
}

std::optional<RestError> profile_problem(const HttpRequest& request) {
  // Both headers count whatever the method is, and an empty value passes.
  for (const char* name : {"accept-profile", "content-profile"}) {
    auto value = request.header(name);
    if (!value.empty() && value != "public") {
      return RestError{406, "PGRST106", "The schema must be one of the following: public", {}, {}};
    }
  }
  return std::nullopt;
}

HttpResponse json_text(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.set("Content-Type", "application/json; charset=utf-8");
  r.body = std::move(body);
  return r;
}

RestError single_object_error(long long rows) {
  return RestError{406, "PGRST116", "JSON object requested, multiple (or no) rows returned",
                   "The result contains " + std::to_string(rows) + " rows", {}};
}

std::string content_range(long long offset, long long rows, std::optional<long long> total) {
  std::string t = total ? std::to_string(*total) : "*";
  if (rows == 0) return "*/" + t;
  return std::to_string(offset) + "-" + std::to_string(offset + rows - 1) + "/" + t;
}

RestError too_costly_read() {
  return RestError{400, "54000",
                   "the read would produce more than " + std::to_string(sql::kMaxReadRows) +
                       " rows across its embedded relations",
                   {}, "ask for fewer rows, or embed fewer relations per request"};
}

}  // namespace

HttpResponse rest_error_response(const RestError& error) {
  return json_text(error.status, error.body().dump());
}

HttpResponse ended_session_response() {
  // Signed out, rotated out after a leak, or the account is gone: the token's signature alone is not enough.
  HttpResponse r = rest_error_response(RestError{401, "PGRST301", "JWT session has ended", {}, {}});
  r.set("WWW-Authenticate", "Bearer error=\"invalid_token\"");
  return r;
}

// Refusals come in a fixed order: profile 406, encoding and grammar 400, then method 405. An
// unsupported method with a malformed query therefore answers 400.
HttpResponse RestHandler::table(const HttpRequest& request, const std::string& table, const RequestIdentity& who) {
  if (auto problem = profile_problem(request)) return rest_error_response(*problem);
  auto params = parse_query_string(request.query);
  if (!params) return rest_error_response(parse_error("the query string is not valid percent-encoding"));
  auto parsed = rest::parse_rest_query(*params);
  if (auto* err = std::get_if<RestError>(&parsed)) return rest_error_response(*err);
  const auto& query = std::get<rest::RestQuery>(parsed);
  const std::string& method = request.method;
  if (method == "GET" || method == "HEAD") return read(request, table, query, who);
  if (method == "POST" || method == "PATCH" || method == "DELETE") return write(request, table, query, who);
  return rest_error_response(RestError{405, "PGRST117", "Unsupported HTTP method: " + method, {}, {}});
}

// The cached catalog may be older than the table, so a miss asks the pool for one that knows more.
// A table still unknown then is left to the statement builders to refuse. The shared pointer keeps
// the catalog alive while the request uses it.
std::shared_ptr<const SchemaCache> RestHandler::schema_with(const std::string& table, const RequestIdentity& who) {
  auto schema = pool_.schema();
  return schema->table(table) ? schema : pool_.schema_knowing_more(who.caller());
}

HttpResponse RestHandler::read(const HttpRequest& request, const std::string& table, const rest::RestQuery& query,
                               const RequestIdentity& who) {
  auto prefs = read_preferences(request);
  bool single = wants_single_object(request);
  auto schema = schema_with(table, who);
  auto built = sql::build_select(*schema, table, query);
  if (auto* err = std::get_if<RestError>(&built)) return rest_error_response(*err);
  const auto& statement = std::get<sql::ReadStatement>(built);
  // A read that its row caps alone cannot keep small is measured on the data before it runs.
  std::optional<sql::Statement> cost_statement;
  // The ceiling comes from the query alone, so a read whose limits keep it at or under
  // kMaxReadRows pays for no extra statement.
  if (sql::read_cost_ceiling(query) > sql::kMaxReadRows) {
    auto probe = sql::build_read_cost(*schema, table, query, sql::kMaxReadRows);
    if (auto* err = std::get_if<RestError>(&probe)) return rest_error_response(*err);
    cost_statement = std::get<sql::Statement>(probe);
  }
  std::optional<sql::Statement> count_statement;
  if (prefs.count_exact) {
    auto counted = sql::build_count(*schema, table, query);
    if (auto* err = std::get_if<RestError>(&counted)) return rest_error_response(*err);
    count_statement = std::get<sql::Statement>(counted);
  }

  // Declared before the transaction and so destroyed after it: the connection must outlast the
  // transaction that uses it.
  auto lease = pool_.acquire(who.caller());
  RequestTransaction tx(lease.get(), who.role, who.claims_json, who.sub, who.session_id, kReadStatementTimeoutMs);
  // Tested before started(), so an ended session gets its own 401 and not the answer for a failed
  // start.
  if (tx.session_ended()) return ended_session_response();
  if (!tx.started()) return rest_error_response(rest_error_from_result(tx.start_result().get(), who.anonymous()));
  if (cost_statement) {
    auto measured = tx.run(*cost_statement);
    if (!measured.ok()) return rest_error_response(rest_error_from_result(measured.get(), who.anonymous()));
    // The comparison is strict, so a read measured at exactly kMaxReadRows still runs.
    if (std::stoll(measured.value(0, 1)) > sql::kMaxReadRows) return rest_error_response(too_costly_read());
  }
  auto answered = read_answer(tx, statement, single, who.anonymous());
  if (auto* err = std::get_if<RestError>(&answered)) return rest_error_response(*err);
  auto& answer = std::get<ReadAnswer>(answered);
  std::optional<long long> total;
  if (count_statement) {
    // A libpq connection takes its next command once the previous results are read to the end, so
    // the count waits for the streamed rows.
    auto counted = tx.run(*count_statement);
    if (!counted.ok()) return rest_error_response(rest_error_from_result(counted.get(), who.anonymous()));
    total = std::stoll(counted.value(0, 1));
  }
  // Zero rows and two rows are both refused here. With exactly one, read_answer has already
  // written the bare object.
  if (single && answer.rows != 1) return rest_error_response(single_object_error(answer.rows));
  auto committed = tx.commit();
  if (!committed.ok()) return rest_error_response(rest_error_from_result(committed.get(), who.anonymous()));

  // HEAD runs the same statements as GET, so status and Content-Range agree and only the body is
  // dropped.
  HttpResponse response = json_text(200, request.method == "HEAD" ? std::string() : std::move(answer.json));
  response.set("Content-Range", content_range(query.offset.value_or(0), answer.rows, total));
  return response;
}

HttpResponse RestHandler::write(const HttpRequest& request, const std::string& table, const rest::RestQuery& query,
                                const RequestIdentity& who) {
  auto prefs = read_preferences(request);
  bool single = wants_single_object(request);
  const std::string& method = request.method;
  // An insert's rows are only looked at, not built: a batch can hold thousands.
  BodyRows inserted;
  nlohmann::json body;
  // DELETE reads no body, so it keeps this value.
  bool readable = true;
  if (method == "POST") {
    inserted = read_body_rows(request.body);
    readable = inserted.valid;
  } else if (method == "PATCH") {
    body = parse_request_json(request.body);
    readable = body.is_object() || body.is_array();
  }
  if (!readable) return rest_error_response(RestError{400, "PGRST102", "Empty or invalid json", {}, {}});
  if (method == "POST" && inserted.array && inserted.count == 0) {
    // An empty batch writes nothing, so neither the table nor the columns are looked up. A
    // signed-in caller still opens a transaction, since otherwise an ended session would get 201
    // instead of 401.
    if (!who.anonymous()) {
      auto lease = pool_.acquire(who.caller());
      RequestTransaction check(lease.get(), who.role, who.claims_json, who.sub, who.session_id);
      if (check.session_ended()) return ended_session_response();
      if (!check.started()) return rest_error_response(rest_error_from_result(check.start_result().get(), false));
    }
    HttpResponse r = prefs.representation ? json_text(201, "[]") : HttpResponse{201, {}, {}, false};
    r.set("Content-Range", "*/*");
    return r;
  }

  auto schema = schema_with(table, who);
  // A view of request.body, not a copy. The request lasts for the whole call, so the view stays
  // valid until the statement has run.
  std::string_view text(request.body);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // the parser skips a byte-order mark; the database does not
  // A single-object request needs its row back even without return=representation, so it asks for
  // the rows as well.
  sql::WriteOptions options{prefs.representation || single, prefs.conflict, text};
  auto built = method == "POST"    ? sql::build_insert(*schema, table, query, inserted, options)
               : method == "PATCH" ? sql::build_update(*schema, table, query, body, options)
                                   : sql::build_delete(*schema, table, query, options);
  if (auto* err = std::get_if<RestError>(&built)) return rest_error_response(*err);
  const auto& statement = std::get<sql::Statement>(built);
  std::optional<sql::Statement> count_statement;
  // Rows the filters reach among those the caller may see: a change that policies cut short is refused, not
  // half done. Rows the caller cannot see are never counted, so a refusal tells nothing about them.
  bool guard_write = (method == "PATCH" || method == "DELETE") && !who.anonymous();
  if (guard_write) {
    auto counted = sql::build_count(*schema, table, query);
    if (auto* err = std::get_if<RestError>(&counted)) return rest_error_response(*err);
    count_statement = std::get<sql::Statement>(counted);
  }

  auto lease = pool_.acquire(who.caller());
  RequestTransaction tx(lease.get(), who.role, who.claims_json, who.sub, who.session_id);
  if (tx.session_ended()) return ended_session_response();
  if (!tx.started()) return rest_error_response(rest_error_from_result(tx.start_result().get(), who.anonymous()));
  std::optional<long long> reachable;
  if (guard_write) {
    // Has to run before the change and in the same transaction: afterwards a PATCH may have moved
    // rows out of the filter, and a DELETE would have removed them.
    auto counted = tx.run(*count_statement);
    if (!counted.ok()) return rest_error_response(rest_error_from_result(counted.get(), who.anonymous()));
    reachable = std::stoll(counted.value(0, 1));
  }
  auto result = tx.run(statement);
  if (!result.ok()) return rest_error_response(rest_error_from_result(result.get(), who.anonymous()));
  // Rows written but too many to send back: the change is undone with the answer.
  if (result.is_null(0, 0) && !result.is_null(0, 2)) return rest_error_response(answer_too_large());
  // Column 0 holds the JSON and column 1 the row count. A null in column 0 is no error by itself;
  // the text is then empty.
  std::string rows_json = result.is_null(0, 0) ? std::string() : result.value(0, 0);
  long long rows = std::stoll(result.value(0, 1));
  // If 5 rows were reachable and 3 were changed, the answer is 403 with "2 matching row(s)", and
  // the 3 changes are not committed. For POST and anonymous callers `reachable` is unset, so
  // nothing is compared.
  if (reachable && rows < *reachable) {
    return rest_error_response(RestError{403, "42501",
                                         "row-level security refused this change to \"" + table + "\"",
                                         std::to_string(*reachable - rows) + " matching row(s) may not be changed by you",
                                         {}});
  }
  // Comes before the commit, so a change that touched no row or several is not kept when one
  // object was asked for.
  if (single && rows != 1) return rest_error_response(single_object_error(rows));
  if (prefs.rollback) {
    // The answer below is built as for a committed write, so the caller sees what the change would
    // have returned.
    tx.rollback();
  } else {
    // PostgreSQL checks deferred constraints at commit, so a write whose statement succeeded can
    // still fail here.
    auto committed = tx.commit();
    if (!committed.ok()) return rest_error_response(rest_error_from_result(committed.get(), who.anonymous()));
  }

  // json_agg writes one row as "[" + the object + "]".
  if (single && rows_json.size() >= 2) rows_json = rows_json.substr(1, rows_json.size() - 2);
  HttpResponse response;
  // An insert answers 201 with or without a body. The other methods answer 200 when rows are
  // returned and 204 when there is nothing to send.
  if (prefs.representation || single) {
    response = json_text(method == "POST" ? 201 : 200, std::move(rows_json));
  } else {
    response.status = method == "POST" ? 201 : 204;
  }
  response.set("Content-Range", content_range(0, rows, std::nullopt));
  return response;
}

HttpResponse RestHandler::rpc(const HttpRequest& request, const std::string& function, const RequestIdentity& who) {
  if (auto problem = profile_problem(request)) return rest_error_response(*problem);
  if (request.method != "POST") {
    return rest_error_response(RestError{405, "PGRST101", "Only POST is supported for server functions", {}, {}});
  }
  // An empty body stands for a call without arguments; parsed as it is, it would be refused as
  // invalid JSON.
  auto args = parse_request_json(request.body.empty() ? std::string("{}") : request.body);
  if (args.is_discarded() || !args.is_object()) {
    return rest_error_response(RestError{400, "PGRST102", "Empty or invalid json", {}, {}});
  }
  auto schema = pool_.schema();
  auto built = sql::build_rpc(*schema, function, args);
  // PGRST202 is the one build error worth a second try, since the function may be newer than the
  // cached catalog. A second failure is returned as it stands. `schema` is reassigned, so the
  // catalog behind the new statement stays alive.
  if (std::holds_alternative<RestError>(built) && std::get<RestError>(built).code == "PGRST202") {
    schema = pool_.schema_knowing_more(who.caller());
    built = sql::build_rpc(*schema, function, args);
  }
  if (auto* err = std::get_if<RestError>(&built)) return rest_error_response(*err);
  const auto& call = std::get<sql::RpcStatement>(built);

  auto lease = pool_.acquire(who.caller());
  RequestTransaction tx(lease.get(), who.role, who.claims_json, who.sub, who.session_id);
  if (tx.session_ended()) return ended_session_response();
  if (!tx.started()) return rest_error_response(rest_error_from_result(tx.start_result().get(), who.anonymous()));
  auto result = tx.run(call.statement);
  if (!result.ok()) return rest_error_response(rest_error_from_result(result.get(), who.anonymous()));
  // A null in column 0 alone is the function's own null and answers "null". With column 1 set as
  // well, the value was too large, and returning before the commit keeps the function's changes
  // from being stored.
  if (!call.returns_void && result.is_null(0, 0) && !result.is_null(0, 1)) return rest_error_response(answer_too_large());
  std::string value = call.returns_void || result.is_null(0, 0) ? "null" : result.value(0, 0);
  auto committed = tx.commit();
  if (!committed.ok()) return rest_error_response(rest_error_from_result(committed.get(), who.anonymous()));
  // A void function is committed like the others but answers without a body.
  if (call.returns_void) return HttpResponse{204, {}, {}, false};
  return json_text(200, std::move(value));
}

}  // namespace korvane
