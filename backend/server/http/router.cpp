// Keys and tokens are checked from the headers before a body is read; every answer gets its CORS headers here.
#include "http/router.hpp"
#include "http/request_json.hpp"

#include "auth/auth_store.hpp"
#include "http/query_string.hpp"

#include <chrono>
#include <iostream>
#include <thread>

namespace korvane {
namespace {

// Routes each gateway request by path prefix to the auth, REST, storage or functions handler,
// after checking its API key and the identity in its token. The server calls screen once the
// headers are in, to refuse early, and handle once the request is ready; handle applies injected
// faults, calls route and turns exceptions into answers. Both paths share check_api_key and
// identity, which report a refusal as a finished response instead of throwing. The session check
// needs a database connection, so it is left out of screening.
long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// dump throws on a string that is not valid UTF-8, so text taken from a request must be checked
// before it is echoed in a body.
HttpResponse json_response(int status, const nlohmann::json& body) {
  HttpResponse r;
  r.status = status;
  r.set("Content-Type", "application/json; charset=utf-8");
  r.body = body.dump();
  return r;
}

HttpResponse not_found() { return json_response(404, {{"message", "no route matched with those values"}}); }

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

constexpr const char* kApiVersion = "2024-01-01";

// Drops parameters after ';' and ignores case, so "Application/JSON ; charset=utf-8" matches. An
// empty type does not.
bool is_json_media_type(const std::string& content_type) {
  auto type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (auto& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type == "application/json";
}

// Names and values the database could not read answer as the caller's mistake, not as an outage.
std::optional<HttpResponse> undecodable_rest_request(const HttpRequest& request, const std::string& name) {
  auto refuse = [](int status, const char* code, const std::string& message) {
    return json_response(status, {{"code", code}, {"message", message}, {"details", nullptr}, {"hint", nullptr}});
  };
  bool readable = valid_utf8(name);
  // A query that fails to parse is not judged here; only the name is checked in that case.
  if (auto params = parse_query_string(request.query)) {
    for (const auto& [key, value] : *params) readable = readable && valid_utf8(key) && valid_utf8(value);
  }
  if (!readable) return refuse(400, "PGRST100", "the request is not valid UTF-8");
  bool writes = request.method == "POST" || request.method == "PATCH" || request.method == "PUT";
  // A write with an empty body needs no content type, but one with a body and no Content-Type
  // header is refused with 415.
  if (writes && !request.body.empty() && !is_json_media_type(request.header("content-type"))) {
    return refuse(415, "PGRST107", "the request body must be sent as application/json");
  }
  return std::nullopt;
}

// In the answering service's own error shape: auth's for /auth/v1, the data services' for the rest. Past a
// queue's bound the caller is told to come back; a wait that ran out or was given up answers as a busy service.
HttpResponse pool_refusal(const HttpRequest& request, ConnectionShares::Turn turn) {
  // Only a full queue of the caller's own answers 429; every other outcome is a 503. In the data
  // services' shape, a timed-out or abandoned wait carries PGRST003 and the rest 53300.
  bool crowded = turn == ConnectionShares::Turn::caller_queue_full;
  bool timed_out = turn == ConnectionShares::Turn::timed_out || turn == ConnectionShares::Turn::abandoned;
  int status = crowded ? 429 : 503;
  std::string message = PoolWaitEnded(turn).what();
  HttpResponse r;
  if (starts_with(request.path, "/auth/v1/")) {
    std::string code = crowded ? "over_request_rate_limit" : timed_out ? "request_timeout" : "unexpected_failure";
    r = json_response(status, {{"code", code}, {"error_code", code}, {"msg", message}});
    r.set("X-Supabase-Api-Version", kApiVersion);
  } else {
    r = json_response(status, {{"code", timed_out ? "PGRST003" : "53300"}, {"message", message}, {"details", nullptr},
                               {"hint", "retry in a moment"}});
  }
  r.set("Retry-After", "1");
  return r;
}

}  // namespace

// The secret is read from config_ because the parameter has already been moved from. Members are
// initialised in the order the class declares them, not the order of this list, so config_,
// signer_ and pool_ must stay declared ahead of the handlers built from them.
Router::Router(GatewayConfig config, DbPool& pool)
    : config_(std::move(config)), signer_(config_.jwt_secret), pool_(pool), auth_(config_, signer_, pool_), rest_(pool_),
      storage_(pool_, config_.storage_dir), functions_(pool_), realtime_(config_.database_conninfo, signer_) {}

// HttpResponse::set appends rather than replaces, so a response should pass through here only once
// or its headers are doubled. Without an Origin header, or with one that is not configured,
// nothing is added.
void Router::add_cors(const HttpRequest& request, HttpResponse& response) const {
  auto origin = request.header("origin");
  if (origin.empty()) return;
  bool allowed = false;
  for (const auto& o : config_.cors_origins) allowed = allowed || o == "*" || o == origin;
  if (!allowed) return;
  // The caller's own origin is echoed even when "*" allowed it, so the answer differs by origin;
  // Vary tells caches not to reuse it for another one.
  response.set("Access-Control-Allow-Origin", origin);
  response.set("Vary", "Origin");
  response.set("Access-Control-Allow-Methods", "GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS");
  response.set("Access-Control-Allow-Headers",
               "authorization, apikey, content-type, prefer, range, accept, accept-profile, content-profile, "
               "x-client-info, x-supabase-api-version, x-retry-count, x-upsert, cache-control");
  response.set("Access-Control-Expose-Headers",
               "Content-Range, Content-Location, Location, Preference-Applied, Range-Unit, X-Supabase-Api-Version");
  response.set("Access-Control-Max-Age", "600");
}

// Preflights are answered before any key check, because browsers send them without the apikey
// header. Every answer leaves through add_cors except a dropped connection, which sends nothing.
HttpResponse Router::handle(const HttpRequest& request) {
  HttpResponse response;
  if (request.method == "OPTIONS") {
    response.status = 204;
  } else if (request.path == "/__faults") {
    response = faults(request);
  } else {
    std::optional<FaultSwitch::Fault> fault;
    // Taking a fault uses up one of its counts, so this must run once per request. The OPTIONS and
    // /__faults branches come earlier and never consume one.
    if (config_.fault_switch_enabled) fault = faults_.take(request.path);
    if (fault && fault->mode == FaultSwitch::Mode::drop) {
      response.drop_connection = true;
      return response;
    }
    if (fault && fault->mode == FaultSwitch::Mode::unavailable) {
      response = json_response(503, {{"code", "PGRST000"}, {"message", "Service temporarily unavailable (injected)"},
                                     {"details", nullptr}, {"hint", nullptr}});
    } else {
      // Only delay faults get this far. The sleep holds the calling thread, and the request is
      // then routed as usual.
      if (fault) std::this_thread::sleep_for(std::chrono::milliseconds(fault->delay_ms));
      try {
        response = route(request);
      } catch (const PoolWaitEnded& ended) {
        response = pool_refusal(request, ended.turn());
      } catch (const std::exception& e) {
        // The exception text goes to the log only; the client gets a fixed message.
        std::cerr << "[backend] " << request.method << " " << request.path << " failed: " << e.what() << "\n";
        response = json_response(503, {{"code", "PGRST000"}, {"message", "the database is not reachable"},
                                       {"details", nullptr}, {"hint", nullptr}});
      }
    }
  }
  add_cors(request, response);
  return response;
}

// An empty result means the request may go on, not that it is fully authorised: route repeats the
// checks. The exempt paths have no key to check.
std::optional<HttpResponse> Router::screen(const HttpRequest& head) const {
  if (head.method == "OPTIONS" || head.path == "/__faults" || head.path == "/health") return std::nullopt;
  try {
    return screen_headers(head);
  } catch (const std::exception& e) {
    // A check that throws refuses the request with 500 instead of letting it through to have its
    // body read.
    std::cerr << "[backend] " << head.method << " " << head.path << " could not be screened: " << e.what() << "\n";
    HttpResponse r = json_response(500, {{"code", "PGRST000"}, {"message", "the request could not be checked"},
                                         {"details", nullptr}, {"hint", nullptr}});
    add_cors(head, r);
    return r;
  }
}

// Mirrors the checks in route and must be kept in step with it: demanding more here refuses
// requests route would accept, and demanding less means a body is read before the refusal. An
// unknown prefix needs nothing here and gets its 404 from route.
std::optional<HttpResponse> Router::screen_headers(const HttpRequest& head) const {
  const auto& path = head.path;
  bool needs_key = false, needs_identity = false;
  if (starts_with(path, "/auth/v1/")) {
    // The offset keeps the slash: "/auth/v1/token" becomes "/token".
    auto sub = path.substr(8);
    needs_key = sub != "/authorize" && sub != "/verify";
  } else if (starts_with(path, "/rest/v1/") || starts_with(path, "/functions/v1/")) {
    needs_key = needs_identity = true;
  } else if (starts_with(path, "/storage/v1/")) {
    needs_key = needs_identity = !StorageHandler::is_public_read(path.substr(11));
  }
  std::optional<HttpResponse> refusal;
  if (needs_key) refusal = check_api_key(head);
  if (!refusal && needs_identity) {
    auto who = identity(head);
    if (auto* r = std::get_if<HttpResponse>(&who)) refusal = std::move(*r);
  }
  if (refusal) add_cors(head, *refusal);
  return refusal;
}

HttpResponse Router::faults(const HttpRequest& request) {
  // When the switch is off, the path answers like any unknown route.
  if (!config_.fault_switch_enabled) return not_found();
  if (request.method == "DELETE") {
    faults_.clear();
    return HttpResponse{204, {}, {}, false};
  }
  // What a test waits for before it lets a held connection go.
  if (request.method == "GET") return json_response(200, {{"pool_waiting", pool_.waiting()}});
  if (request.method != "POST") return json_response(405, {{"message", "use GET, POST or DELETE"}});
  // Text that is not JSON or is too deep comes back as a discarded value, which is not an object,
  // so arm refuses it and supplies the message for the 400.
  auto spec = parse_request_json(request.body);
  std::string why;
  if (!faults_.arm(spec, why)) return json_response(400, {{"message", why}});
  return HttpResponse{204, {}, {}, false};
}

// The header wins over the query parameter, and a query that cannot be parsed counts as having no
// key.
std::optional<HttpResponse> Router::check_api_key(const HttpRequest& request) const {
  auto key = request.header("apikey");
  if (key.empty()) {
    auto params = parse_query_string(request.query).value_or(QueryParams{});
    key = query_value(params, "apikey").value_or("");
  }
  if (key.empty()) {
    return json_response(401, {{"message", "No API key found in request"}, {"hint", "No `apikey` request header or url param was found."}});
  }
  auto verified = signer_.verify(key, now_seconds());
  // A key that fails verification leaves the role empty, so one comparison rejects it along with
  // any role other than the two allowed.
  auto role = verified.claims ? string_claim(*verified.claims, "role") : std::string();
  if (role != "anon" && role != "authenticated") return json_response(401, {{"message", "Invalid API key"}});
  return std::nullopt;
}

// Returns either the caller or a ready 401. A bearer token takes precedence over the apikey
// header, so a signed-in user can send the anon key beside their own token.
std::variant<RequestIdentity, HttpResponse> Router::identity(const HttpRequest& request) const {
  auto header = request.header("authorization");
  std::string token;
  if (starts_with(header, "Bearer ") || starts_with(header, "bearer ")) token = header.substr(7);
  if (token.empty()) token = request.header("apikey");
  auto verified = signer_.verify(token, now_seconds());
  auto refuse = [](const std::string& code, const std::string& message) {
    HttpResponse r = json_response(401, {{"code", code}, {"message", message}, {"details", nullptr}, {"hint", nullptr}});
    r.set("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    return r;
  };
  if (!verified.claims) {
    if (verified.error == JwtError::expired) return refuse("PGRST303", "JWT expired");
    return refuse("PGRST301", "JWT could not be verified");
  }
  RequestIdentity who;
  who.role = string_claim(*verified.claims, "role");
  if (who.role != "anon" && who.role != "authenticated") return refuse("PGRST301", "JWT role is not allowed");
  // A signed-in caller needs a string subject and a non-empty session id, because the session
  // lookup and the caller's connection share are keyed on them. An anon caller keeps both empty.
  if (who.role == "authenticated") {
    if (!verified.claims->contains("sub") || !(*verified.claims)["sub"].is_string()) {
      return refuse("PGRST301", "JWT has no subject");
    }
    who.sub = (*verified.claims)["sub"].get<std::string>();
    auto session = verified.claims->find("session_id");
    if (session == verified.claims->end() || !session->is_string() || session->get<std::string>().empty()) {
      return refuse("PGRST301", "JWT has no session");
    }
    who.session_id = session->get<std::string>();
  }
  who.claims_json = verified.claims->dump();
  return who;
}

// Returns a refusal only when the session is no longer alive. Anon callers have no session and
// cost no connection here.
std::optional<HttpResponse> Router::ended_session(const RequestIdentity& who) {
  if (who.anonymous()) return std::nullopt;
  bool alive;
  {
    // The inner block destroys the lease before the handler runs, so a request does not sit on
    // this connection while its handler asks for another.
    auto lease = pool_.acquire(who.caller());
    alive = AuthStore(lease.get()).session_alive(who.session_id, who.sub);
  }
  if (alive) return std::nullopt;
  return ended_session_response();
}

// The key and token are verified again after screening, at the current time, so a token that
// expired while the body was arriving is refused here.
HttpResponse Router::route(const HttpRequest& request) {
  const auto& path = request.path;
  if (path == "/health") return json_response(200, {{"status", "ok"}});
  if (starts_with(path, "/auth/v1/")) {
    auto sub = path.substr(8);
    bool browser_step = sub == "/authorize" || sub == "/verify";
    if (!browser_step) {
      if (auto refusal = check_api_key(request)) {
        refusal->set("X-Supabase-Api-Version", kApiVersion);
        return *refusal;
      }
    }
    auto response = auth_.handle(request, sub);
    response.set("X-Supabase-Api-Version", kApiVersion);
    return response;
  }
  if (starts_with(path, "/rest/v1/")) {
    if (auto refusal = check_api_key(request)) return *refusal;
    auto who = identity(request);
    if (auto* refusal = std::get_if<HttpResponse>(&who)) return *refusal;
    // The session check rides on the request's own transaction (one round trip fewer per request).
    auto name = percent_decode(path.substr(9)).value_or("");
    // Runs before the name or parameters reach the REST handler, so unreadable input never gets to
    // the database.
    if (auto refusal = undecodable_rest_request(request, name)) return *refusal;
    if (starts_with(name, "rpc/")) return rest_.rpc(request, name.substr(4), std::get<RequestIdentity>(who));
    // A broken escape has already turned into an empty name and ends here as 404, as does an
    // escaped slash: "a%2Fb" decodes to "a/b".
    if (name.empty() || name.find('/') != std::string::npos) return not_found();
    return rest_.table(request, name, std::get<RequestIdentity>(who));
  }
  if (starts_with(path, "/storage/v1/")) {
    auto sub = path.substr(11);
    // Public reads are decided first and skip the key, identity and session checks, so
    // is_public_read alone decides what is served without credentials.
    if (StorageHandler::is_public_read(sub)) return storage_.public_read(request, sub);
    if (auto refusal = check_api_key(request)) return *refusal;
    auto who = identity(request);
    if (auto* refusal = std::get_if<HttpResponse>(&who)) return *refusal;
    if (auto ended = ended_session(std::get<RequestIdentity>(who))) return *ended;
    return storage_.handle(request, sub, std::get<RequestIdentity>(who));
  }
  if (starts_with(path, "/functions/v1/")) {
    if (auto refusal = check_api_key(request)) return *refusal;
    auto who = identity(request);
    if (auto* refusal = std::get_if<HttpResponse>(&who)) return *refusal;
    // As with storage, the session is checked on its own connection before the handler is called.
    if (auto ended = ended_session(std::get<RequestIdentity>(who))) return *ended;
    return functions_.handle(request, path.substr(14), std::get<RequestIdentity>(who));
  }
  return not_found();
}

}  // namespace korvane
