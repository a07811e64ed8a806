#pragma once
// The handler of /rest/v1: table reads and writes and function calls.
#include "db/db_pool.hpp"
#include "http/http_types.hpp"
#include "http/request_identity.hpp"
#include "rest/rest_query.hpp"

namespace korvane {

// /rest/v1/<table> and /rest/v1/rpc/<function>, one transaction per request.
class RestHandler {
 public:
  explicit RestHandler(DbPool& pool) : pool_(pool) {}
  HttpResponse table(const HttpRequest& request, const std::string& table, const RequestIdentity& who);
  HttpResponse rpc(const HttpRequest& request, const std::string& function, const RequestIdentity& who);

 private:
  HttpResponse read(const HttpRequest& request, const std::string& table, const rest::RestQuery& query,
                    const RequestIdentity& who);
  HttpResponse write(const HttpRequest& request, const std::string& table, const rest::RestQuery& query,
                     const RequestIdentity& who);
  // The catalog, read again when it does not know `table` yet.
  std::shared_ptr<const SchemaCache> schema_with(const std::string& table, const RequestIdentity& who);

  DbPool& pool_;
};

HttpResponse rest_error_response(const RestError& error);
// The refusal for a well-signed token whose sign-in has ended.
HttpResponse ended_session_response();

}  // namespace korvane
