// The database decides, under the caller's claims, whether an invitation may go out; this only checks the request.
#include "functions/functions_handler.hpp"
#include "http/request_json.hpp"

#include "rest/pg_error.hpp"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <regex>

namespace korvane {
namespace {

HttpResponse json_answer(int status, const nlohmann::json& body) {
  HttpResponse r;
  r.status = status;
  r.set("Content-Type", "application/json; charset=utf-8");
  r.body = body.dump();
  return r;
}

HttpResponse refusal(int status, const std::string& code, const std::string& message) {
  return json_answer(status, {{"code", code}, {"message", message}});
}

// Takes only the hyphenated 8-4-4-4-12 form, in either case; 32 hex digits without hyphens are
// refused. The pattern is static, so it is compiled once, on first use.
bool is_uuid(const std::string& text) {
  static const std::regex pattern("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
  return std::regex_match(text, pattern);
}

// The delivery answered when the invitation is ready but no mail went out; only "resend" means sent.
constexpr const char* kDeliveryNotSent = "manual";

}  // namespace

// The name must match exactly and is checked before the method, so a GET for an unknown function
// gets 404, not 405.
HttpResponse FunctionsHandler::handle(const HttpRequest& request, const std::string& name, const RequestIdentity& who) {
  if (name == "send-gym-invite") return send_gym_invite(request, who);
  return refusal(404, "NOT_FOUND", "Function not found");
}

// Every check that needs no database comes first, so a request refused by one of them never takes
// or waits for a connection.
HttpResponse FunctionsHandler::send_gym_invite(const HttpRequest& request, const RequestIdentity& who) {
  if (request.method != "POST") return refusal(405, "METHOD_NOT_ALLOWED", "Use POST");
  auto body = parse_request_json(request.body);
  // The order matters: each test makes the next one valid, and the string is read only once it is
  // known to be one.
  if (!body.is_object() || !body.contains("inviteId") || !body["inviteId"].is_string() ||
      !is_uuid(body["inviteId"].get<std::string>())) {
    return refusal(400, "INVALID_REQUEST", "inviteId must be the invitation's id");
  }
  // A missing or non-string locale counts as "en": 5 passes as "en", while "fr" is refused.
  auto locale = body.contains("locale") && body["locale"].is_string() ? body["locale"].get<std::string>() : "en";
  if (locale != "en" && locale != "es" && locale != "it") {
    return refusal(400, "INVALID_REQUEST", "locale must be one of en, es, it");
  }
  if (who.anonymous()) return refusal(401, "NOT_AUTHENTICATED", "NOT_AUTHENTICATED");

  // Declared before `tx`, so the transaction is destroyed first, while the connection is still
  // leased. PoolWaitEnded from here is left to the caller of handle().
  auto lease = pool_.acquire(who.caller());
  RequestTransaction tx(lease.get(), who.role, who.claims_json, who.sub);
  auto fail = [&](const PgResult& result) {
    auto err = rest_error_from_result(result.get(), who.anonymous());
    return refusal(err.status, err.code, err.message);
  };
  if (!tx.started()) return fail(tx.start_result());
  // Only success or failure is looked at, not the value returned, so the SQL function has to raise
  // an error to refuse an invitation.
  auto checked = tx.run({"SELECT app_private.check_invite_delivery($1::uuid)", {body["inviteId"].get<std::string>()}});
  if (!checked.ok()) return fail(checked);
  // A commit can fail too, so the log line and the 200 wait until it has succeeded.
  auto committed = tx.commit();
  if (!committed.ok()) return fail(committed);
  std::cout << "[functions] send-gym-invite: invitation " << body["inviteId"].get<std::string>()
            << " is ready; no mail is sent from this machine, the app shows its link" << std::endl;
  return json_answer(200, {{"delivery", kDeliveryNotSent}});
}

}  // namespace korvane
