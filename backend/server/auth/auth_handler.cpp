// The /auth/v1 routes, answering in the hosted auth service's shapes so the official client reads them unchanged.
#include "auth/auth_handler.hpp"
#include "http/request_json.hpp"

#include "auth/auth_store.hpp"
#include "auth/authorize_page.hpp"
#include "auth/base64url.hpp"
#include "auth/email_text.hpp"
#include "auth/password.hpp"
#include "http/query_string.hpp"

#include <chrono>
#include <iostream>

namespace korvane {
namespace {

using nlohmann::json;

// Answers sign-up, sign-in, token refresh, account, logout, recovery and authorize requests,
// turning each outcome into JSON, an HTML page or a redirect. handle() picks a method by path and
// verb; that method reads its input, leases a pool connection and works through an AuthStore built
// on it. Password checks pass through sign_in_target and check_password, which bracket a slow hash
// that must run without a connection. New sessions come from issue_session, while a refresh
// continues an existing one through session_answer. The browser flow spans three requests: the
// authorize page, its submitted form, then a token request with the pkce grant. The throttles, the
// device cookies and the mutex-guarded recovery map live in the handler and are shared by its
// requests.
long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Sets status, content type and serialised body together, so a caller may still add headers to the
// result, as rate_limited does with Retry-After.
HttpResponse json_answer(int status, const json& body) {
  HttpResponse r;
  r.status = status;
  r.set("Content-Type", "application/json");
  r.body = body.dump();
  return r;
}

// Clients that send X-Supabase-Api-Version read `code`; older ones read `error_code`.
HttpResponse api_error(int status, const std::string& code, const std::string& message) {
  return json_answer(status, {{"code", code}, {"error_code", code}, {"msg", message}});
}

HttpResponse html_answer(int status, const std::string& html) {
  HttpResponse r;
  r.status = status;
  r.set("Content-Type", "text/html; charset=utf-8");
  // The policy blocks scripts, images and other loads, lets the page style itself inline, and lets
  // its form post only to this same origin.
  r.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
  r.body = html;
  return r;
}

// The location is written into the header as given, so callers pass a return address through
// redirect_allowed first and percent-encode what they append to it.
HttpResponse redirect_to(const std::string& location) {
  HttpResponse r;
  r.status = 302;
  r.set("Location", location);
  return r;
}

std::string with_query(const std::string& base, const std::string& query) {
  return base + (base.find('?') == std::string::npos ? "?" : "&") + query;
}

// A shape test, not a full address grammar: exactly one "@" with something before it, a dotted
// domain after it, and no spaces or control characters. Bytes of 0x80 and above pass, so non-ASCII
// addresses are left to the character checks in email_refusal.
bool plausible_email(const std::string& email) {
  auto at = email.find('@');
  if (email.size() > 254 || at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  auto domain = email.substr(at + 1);
  auto dot = domain.find('.');
  // The missing-dot test comes first and also covers an empty domain, so back() is never called on
  // an empty string. "a@.com" falls to dot == 0 and "a@b." to the last test.
  if (dot == std::string::npos || dot == 0 || domain.back() == '.') return false;
  for (unsigned char c : email) {
    if (c <= ' ' || c == 0x7f) return false;
  }
  return true;
}

// An empty body counts as an empty object, so a request without one gets past this step and is
// judged by its missing fields. A body that parses to an array, string or number yields nothing,
// and the caller answers bad_json.
std::optional<json> json_body(const HttpRequest& request) {
  auto body = parse_request_json(request.body.empty() ? std::string("{}") : request.body);
  if (!body.is_object()) return std::nullopt;
  return body;
}

// A missing field and one of the wrong type both read as an empty string, so callers test for
// emptiness, or use contains() where absence has its own meaning.
std::string string_field(const json& body, const char* key) {
  return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
}

HttpResponse bad_json() { return api_error(400, "bad_json", "Could not parse request body as JSON"); }
HttpResponse invalid_email() {
  return api_error(400, "validation_failed", "Unable to validate email address: invalid format");
}
HttpResponse hidden_characters_in_email() {
  return api_error(400, "validation_failed",
                   "Unable to validate email address: it holds invisible or text-direction characters");
}

// The e-mail's refusal, if any, at sign-up and at an address change.
std::optional<HttpResponse> email_refusal(const std::string& email) {
  if (email.empty() || !plausible_email(email)) return invalid_email();
  // The character checks follow the shape check, so a malformed address gets the plain format
  // message. Recovery applies the shape check alone.
  if (holds_hidden_characters(email)) return hidden_characters_in_email();
  if (holds_lookalike_characters(email)) {
    return api_error(400, "validation_failed",
                     "Unable to validate email address: it holds wide or combining characters that imitate others");
  }
  return std::nullopt;
}

HttpResponse rate_limited(long long wait_ms) {
  auto r = api_error(429, "over_request_rate_limit", "Request rate limit reached");
  // Retry-After is in whole seconds, so the wait is rounded up: 1 ms gives 1, 1000 ms gives 1 and
  // 1001 ms gives 2. Rounding down would invite the client back before the wait is over.
  r.set("Retry-After", std::to_string((wait_ms + 999) / 1000));
  return r;
}

// Every app and browser on the machine shares one address; a browser also names the page it runs for, which a
// page cannot choose, so a site guessing through the user's browser is a caller of its own.
std::string caller_of(const HttpRequest& request) {
  // The Origin header is cut to 256 characters because this string becomes a throttle key, a pool
  // key and a stored column, and the client decides how long the header is.
  return request.remote + " " + request.header("origin").substr(0, 256);
}

// Auth requests draw on the database like any other caller's, so a flood of them waits for itself.
std::string pool_caller(const HttpRequest& request) { return "auth:" + caller_of(request); }

// A monotonic clock for the throttles: changing the system time neither shortens nor stretches a
// wait. Token times use now_seconds instead, since they must mean the same on other machines.
long long steady_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
HttpResponse invalid_credentials() { return api_error(400, "invalid_credentials", "Invalid login credentials"); }

// Built by hand rather than through api_error because it carries an extra weak_password object,
// whose reasons list tells the client which rule failed.
HttpResponse weak_password() {
  auto r = json_answer(422, {{"code", "weak_password"},
                             {"error_code", "weak_password"},
                             {"msg", "Password should be at least 8 characters."},
                             {"weak_password", {{"reasons", json::array({"length"})}}}});
  return r;
}

// The front-end's forms ask for 8 characters; a client that skips them is held to the same rule.
constexpr std::size_t kMinPasswordCharacters = 8;

// Counts characters, not bytes: UTF-8 continuation bytes do not start one.
bool weak(const std::string& password) {
  std::size_t characters = 0;
  // A byte of the form 10xxxxxx continues a character and adds nothing. "pässword" is 9 bytes but
  // 8 characters and passes; "pässwor" is 8 bytes but 7 characters and is refused.
  for (unsigned char c : password) characters += (c & 0xC0) != 0x80 ? 1 : 0;
  return characters < kMinPasswordCharacters;
}

}  // namespace

// The configuration, signer and pool are kept by reference, so they must outlive the handler. Both
// limiters are given the monotonic clock.
AuthHandler::AuthHandler(const GatewayConfig& config, const JwtSigner& signer, DbPool& pool)
    : config_(config),
      signer_(signer),
      pool_(pool),
      throttle_(steady_ms),
      signups_(steady_ms, config.signup_limits),
      devices_(signer) {}

// Path and method must both match, so a known path with another method ends in the same 404 as an
// unknown path.
HttpResponse AuthHandler::handle(const HttpRequest& request, const std::string& path) {
  const auto& m = request.method;
  try {
    if (path == "/signup" && m == "POST") return signup(request);
    if (path == "/token" && m == "POST") return token(request);
    if (path == "/user" && m == "GET") return get_user(request);
    if (path == "/user" && m == "PUT") return put_user(request);
    if (path == "/logout" && m == "POST") return logout(request);
    if (path == "/recover" && m == "POST") return recover(request);
    if (path == "/verify" && m == "GET") return verify(request);
    if (path == "/authorize" && m == "GET") return authorize_page(request);
    if (path == "/authorize" && m == "POST") return authorize_submit(request);
    if (path == "/health" && m == "GET") return json_answer(200, {{"name", "korvane-auth"}});
  } catch (const PoolWaitEnded&) {
    throw;  // answered by the router, as for every service
  } catch (const std::exception& e) {
    // The exception text, which may be a database message thrown by AuthStore, goes to the error
    // log only; the client gets a fixed sentence.
    std::cerr << "[auth] request failed: " << e.what() << "\n";
    return api_error(500, "unexpected_failure", "Unexpected failure, please try again");
  }
  return api_error(404, "not_found", "Not found");
}

// Accepts a return address only if its characters are harmless in a header and it extends a
// configured prefix at a URL boundary. Tokens and codes are sent to this address, so the methods
// that redirect call this before they do.
bool AuthHandler::redirect_allowed(const std::string& url) const {
  // Only printable ASCII without spaces or quotes: a line break would otherwise write headers into the answer.
  for (unsigned char c : url) {
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
        c == '|' || c == '}') {
      return false;
    }
  }
  for (const auto& prefix : config_.redirect_prefixes) {
    // An empty prefix would match any address and is skipped. Searching backwards from position 0
    // can only match at the very start, so a prefix found later in the address does not count.
    if (prefix.empty() || url.rfind(prefix, 0) != 0) continue;
    // "http://localhost:3000" must not admit "http://localhost:3000.evil.test".
    char last = prefix.back();
    // An exact match, or a prefix that already ends in a delimiter, needs no further test, because
    // whatever follows cannot change the host.
    if (url.size() == prefix.size() || last == '/' || last == '?' || last == '#' || last == '&') return true;
    char next = url[prefix.size()];
    if (next == '/' || next == '?' || next == '#') return true;
  }
  return false;
}

// Finds the account and returns its connection to the pool on leaving, before any hashing starts.
// An empty address skips the database and gives a target without a user, which check_password then
// refuses like any unknown account.
SignInTarget AuthHandler::sign_in_target(const std::string& email, const HttpRequest& request) {
  if (email.empty()) return {};
  auto lease = pool_.acquire(pool_caller(request));
  return AuthStore(lease.get()).sign_in_target(email, caller_of(request));
}

std::optional<HttpResponse> AuthHandler::check_password(const SignInTarget& target, const std::string& password,
                                                        const std::string& caller, bool trusted) {
  const auto& user = target.user;
  // Attempts on an existing account are counted under its id, others under the folded address, so
  // changes of letter case do not open a fresh count.
  LoginThrottle::Attempt attempt{user ? "user:" + user->id : "email:" + target.folded_email, user.has_value(), caller,
                                 trusted};
  if (long long wait = throttle_.admit(attempt); wait > 0) return rate_limited(wait);
  // Three outcomes share this value: true for a match, false for a mismatch, and empty when no
  // hash could be run. It starts as false, so an account that is unknown or has no password stays
  // refused even after the decoy has run.
  std::optional<bool> checked = false;
  // Where there is no hash to compare with, a decoy is verified instead, so the answer does not
  // come back early and show that the account is missing.
  if (user && !user->password_hash.empty()) checked = verify_password(user->password_hash, password, caller, true);
  else if (!verify_password_decoy(password, caller)) checked.reset();
  // Refused a place at the hashing gate: nothing was learnt about the password.
  if (!checked) {
    // The attempt is taken back rather than settled, since it says nothing about the password, and
    // the caller is asked to return in one second.
    throttle_.withdraw(attempt);
    return rate_limited(1000);
  }
  bool ok = *checked;
  throttle_.settle(attempt, ok);
  if (!ok) return invalid_credentials();
  return std::nullopt;
}

// Signs the access token and puts it beside the refresh token and the user's record. It writes
// nothing to the database; the refresh token must already be stored by start_session or rotate.
nlohmann::json AuthHandler::session_answer(const StoredUser& user, const IssuedRefresh& refresh,
                                           const std::string& method) const {
  long long now = now_seconds();
  // One expiry serves both the exp claim and expires_at, so the client and the verifier agree.
  // With a lifetime of 3600 and now at 1000, both say 4600.
  long long exp = now + config_.access_token_seconds;
  // Later requests depend on these claims: signed_claims insists on the role and a string sub, and
  // ended_session looks up session_id. Dropping any of the three would make the handler refuse its
  // own tokens.
  json claims = {{"iss", config_.public_url + "/auth/v1"},
                 {"sub", user.id},
                 {"aud", "authenticated"},
                 {"exp", exp},
                 {"iat", now},
                 {"email", user.email},
                 {"phone", ""},
                 {"app_metadata", user.client_json.value("app_metadata", json::object())},
                 {"user_metadata", user.client_json.value("user_metadata", json::object())},
                 {"role", "authenticated"},
                 {"aal", "aal1"},
                 {"amr", json::array({{{"method", method}, {"timestamp", now}}})},
                 {"session_id", refresh.session_id},
                 {"is_anonymous", false}};
  return {{"access_token", signer_.sign(claims)},
          {"token_type", "bearer"},
          {"expires_in", config_.access_token_seconds},
          {"expires_at", exp},
          {"refresh_token", refresh.token},
          {"user", user.client_json}};
}

nlohmann::json AuthHandler::issue_session(AuthStore& store, const StoredUser& user, const std::string& method) {
  auto issued = store.start_session(user.id);
  store.touch_sign_in(user.id);
  // The user is read again after the sign-in time is written, so the answer shows the row as it
  // now stands. If the row has vanished in between, the copy passed in is used.
  return session_answer(store.user_by_id(user.id).value_or(user), issued, method);
}

// The signature is checked before the session, so a forged or expired token costs no session
// query.
std::variant<nlohmann::json, HttpResponse> AuthHandler::bearer_claims(const HttpRequest& request, AuthStore& store) {
  auto claims = signed_claims(request);
  if (auto* c = std::get_if<json>(&claims)) {
    if (auto refusal = ended_session(store, *c)) return *refusal;
  }
  return claims;
}

// A signed token can outlive its session after a logout or a password change; this lookup is what
// makes it stop working here. The claims must come from signed_claims, which has made sure that
// sub is a string.
std::optional<HttpResponse> AuthHandler::ended_session(AuthStore& store, const json& claims) {
  auto session = string_claim(claims, "session_id");
  if (session.empty() || !store.session_alive(session, claims["sub"].get<std::string>())) {
    return api_error(403, "session_not_found", "Session from session_id claim in JWT does not exist");
  }
  return std::nullopt;
}

std::variant<nlohmann::json, HttpResponse> AuthHandler::signed_claims(const HttpRequest& request) const {
  auto header = request.header("authorization");
  // Both accepted spellings are 7 characters long, the space included, which is what substr(7)
  // cuts off below. Other capitalisations are refused.
  if (header.rfind("Bearer ", 0) != 0 && header.rfind("bearer ", 0) != 0) {
    return api_error(401, "no_authorization", "This endpoint requires a valid Bearer token");
  }
  auto verified = signer_.verify(header.substr(7), now_seconds());
  if (!verified.claims) {
    std::string why = verified.error == JwtError::expired ? "token is expired" : "unable to parse or verify signature";
    return api_error(403, "bad_jwt", "invalid JWT: " + why);
  }
  const auto& claims = *verified.claims;
  // A token with a good signature but another role is not a user's and is turned away. Callers
  // read sub without checking it again, so the type test belongs here.
  if (string_claim(claims, "role") != "authenticated" || !claims.contains("sub") || !claims["sub"].is_string()) {
    return api_error(403, "bad_jwt", "invalid JWT: not a user token");
  }
  return claims;
}

// The cheap checks run first, then the sign-up limit, then the hash and last the database, so a
// malformed request neither reaches the limiter nor costs a hash.
HttpResponse AuthHandler::signup(const HttpRequest& request) {
  auto body = json_body(request);
  if (!body) return bad_json();
  auto email = string_field(*body, "email");
  auto password = string_field(*body, "password");
  if (auto refusal = email_refusal(email)) return *refusal;
  if (password.empty()) return api_error(422, "validation_failed", "Signup requires a valid password");
  if (weak(password)) return weak_password();
  // Metadata that is not an object is replaced by an empty one here, whereas put_user refuses it.
  json metadata = body->contains("data") && (*body)["data"].is_object() ? (*body)["data"] : json::object();
  // Keyed by the remote address alone, without the Origin, so all pages and apps on one machine
  // share a single allowance.
  if (long long wait = signups_.admit(request.remote); wait > 0) return rate_limited(wait);

  // Hashed before a connection is taken: the pool is never held for the length of a hash.
  auto password_hash = hash_password(password);
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  auto created = store.create_user(email, password_hash, metadata);
  // An empty result means the database's unique rule on the address refused the row. Two
  // simultaneous sign-ups for one address are therefore settled there, and the loser gets this
  // answer.
  if (!created) return api_error(422, "user_already_exists", "User already registered");
  return json_answer(200, issue_session(store, *created, "password"));
}

// An unreadable query string counts as having no parameters and ends as an unsupported grant. The
// body is parsed before the grant is looked at, so bad JSON is reported first.
HttpResponse AuthHandler::token(const HttpRequest& request) {
  auto params = parse_query_string(request.query).value_or(QueryParams{});
  auto grant = query_value(params, "grant_type").value_or("");
  auto body = json_body(request);
  if (!body) return bad_json();
  if (grant == "password") return password_grant(request, *body);
  if (grant == "refresh_token") return refresh_grant(request, *body);
  if (grant == "pkce") return pkce_grant(request, *body);
  return api_error(400, "unsupported_grant_type",
                   "unsupported_grant_type: grant_type must be password, refresh_token or pkce");
}

HttpResponse AuthHandler::password_grant(const HttpRequest& request, const json& body) {
  // This lookup holds a connection only while it runs; a second one is leased after the check for
  // the writes. own_caller tells the throttle whether this caller has recently signed in to this
  // account.
  auto target = sign_in_target(string_field(body, "email"), request);
  // No connection is held while the password is checked.
  if (auto refusal = check_password(target, string_field(body, "password"), caller_of(request), target.own_caller)) {
    return *refusal;
  }
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  // Reached only after a correct password, so a caller cannot become known to an account by
  // guessing. The next sign_in_target from the same address and Origin then finds it.
  store.remember_caller(target.user->id, caller_of(request));
  return json_answer(200, issue_session(store, *target.user, "password"));
}

// Exchanges a refresh token for a new pair within the same session. It calls session_answer
// directly because issue_session would open a second session and record a fresh sign-in.
HttpResponse AuthHandler::refresh_grant(const HttpRequest& request, const json& body) {
  auto token = string_field(body, "refresh_token");
  if (token.empty()) return api_error(400, "validation_failed", "Refresh token is required");
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  // The presented token is spent by this call, so the client must keep the new one: sending the
  // old one again ends the session.
  auto rotated = store.rotate(token);
  if (auto* failure = std::get_if<RefreshFailure>(&rotated)) {
    if (*failure == RefreshFailure::already_used) {
      return api_error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    return api_error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  }
  auto& [user_id, next] = std::get<std::pair<std::string, IssuedRefresh>>(rotated);
  auto user = store.user_by_id(user_id);
  // An account deleted since the token was issued gets the same answer as an unknown token.
  if (!user) return api_error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  return json_answer(200, session_answer(*user, next, "token_refresh"));
}

// Completes the browser sign-in: the code proves that the form was passed, and the verifier proves
// that the caller is the client that started the flow.
HttpResponse AuthHandler::pkce_grant(const HttpRequest& request, const json& body) {
  auto code = string_field(body, "auth_code");
  auto verifier = string_field(body, "code_verifier");
  if (code.empty() || verifier.empty()) {
    return api_error(400, "validation_failed", "invalid request: both auth code and code verifier should be non-empty");
  }
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  // The code is deleted as it is read, before the verifier is compared, so a wrong verifier uses
  // it up and the flow must be started again.
  auto flow = store.consume_flow(code);
  if (!flow) return api_error(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
  // Only "plain" and "s256" reach the table, because authorize_problem refuses other methods, so
  // whatever is not plain is compared by its SHA-256 digest in base64url.
  bool matches = flow->method == "plain" ? verifier == flow->challenge : sha256_base64url(verifier) == flow->challenge;
  if (!matches) {
    return api_error(403, "bad_code_verifier", "code challenge does not match previously saved code verifier");
  }
  auto user = store.user_by_id(flow->user_id);
  if (!user) return api_error(404, "user_not_found", "User not found");
  return json_answer(200, issue_session(store, *user, "oauth"));
}

HttpResponse AuthHandler::get_user(const HttpRequest& request) {
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  auto claims = bearer_claims(request, store);
  if (auto* refusal = std::get_if<HttpResponse>(&claims)) return *refusal;
  // The account comes from the token's sub claim, never from the request's parameters, so a caller
  // can only read its own record.
  auto user = store.user_by_id(std::get<json>(claims)["sub"].get<std::string>());
  if (!user) return api_error(403, "user_not_found", "User from sub claim in JWT does not exist");
  return json_answer(200, user->client_json);
}

HttpResponse AuthHandler::put_user(const HttpRequest& request) {
  auto body = json_body(request);
  if (!body) return bad_json();
  // The signature is checked before the fields, so an unsigned request cannot make the server hash
  // a password. The session check needs a connection and waits until the hashing is done.
  auto signed_in = signed_claims(request);
  if (auto* refusal = std::get_if<HttpResponse>(&signed_in)) return *refusal;
  const auto& claims = std::get<json>(signed_in);
  auto user_id = claims["sub"].get<std::string>();

  // An empty optional means "leave this column alone", so a request changes just the fields it
  // names.
  std::optional<std::string> email, password_hash;
  std::optional<json> metadata;
  // Tested with contains() because an absent address is fine, while one that is empty or not a
  // string must be refused and not ignored.
  if (body->contains("email")) {
    auto value = string_field(*body, "email");
    if (auto refusal = email_refusal(value)) return *refusal;
    email = value;
  }
  if (body->contains("data")) {
    if (!(*body)["data"].is_object()) return api_error(400, "validation_failed", "data must be an object");
    metadata = (*body)["data"];
  }
  if (body->contains("password")) {
    auto value = string_field(*body, "password");
    if (weak(value)) return weak_password();
    // Only a signed token gets this far, and no connection is held while it hashes.
    password_hash = hash_password(value);
  }
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  // The token may belong to a session that has since been ended, so this must come before the
  // update or a logged-out token could still change the account.
  if (auto refusal = ended_session(store, claims)) return *refusal;
  // update_user gives an empty optional when the address is taken and true otherwise, so testing
  // for presence is enough.
  if (!store.update_user(user_id, email, password_hash, metadata)) {
    return api_error(422, "email_exists", "A user with this email address has already been registered");
  }
  // Whoever knew the old password keeps no session: only the one that changed it stays.
  if (password_hash) store.end_sessions(user_id, claims["session_id"].get<std::string>(), "others");
  // An update that matched no row also counts as success above, so an account that no longer
  // exists is noticed here.
  auto user = store.user_by_id(user_id);
  if (!user) return api_error(404, "user_not_found", "User not found");
  return json_answer(200, user->client_json);
}

HttpResponse AuthHandler::logout(const HttpRequest& request) {
  auto params = parse_query_string(request.query).value_or(QueryParams{});
  // Without a scope, every session of the user ends, not just the current one.
  auto scope = query_value(params, "scope").value_or("global");
  // end_sessions treats any word other than "global" and "others" as the current session only, so
  // a misspelt scope is refused here instead of quietly ending less than was asked.
  if (scope != "global" && scope != "local" && scope != "others") {
    return api_error(400, "validation_failed", "scope must be global, local or others");
  }
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  auto claims = bearer_claims(request, store);
  if (auto* refusal = std::get_if<HttpResponse>(&claims)) return *refusal;
  auto& c = std::get<json>(claims);
  store.end_sessions(c["sub"].get<std::string>(), c["session_id"].get<std::string>(), scope);
  HttpResponse r;
  r.status = 204;
  return r;
}

// Known and unknown addresses take the same path through the limit and get the same empty object,
// so the answer does not tell whether an account exists.
HttpResponse AuthHandler::recover(const HttpRequest& request) {
  auto body = json_body(request);
  if (!body) return bad_json();
  auto email = string_field(*body, "email");
  if (!plausible_email(email)) return invalid_email();
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  // Keyed as the account is found, so no other spelling of an address (a Kelvin sign for "k") earns another link.
  auto target = store.sign_in_target(email);
  const std::string& key = target.user ? target.user->id : target.folded_email;
  {
    // Requests share the map and the sweep time, so both are read and changed under this lock. The
    // block ends before the recovery token is written, so no other request waits on that query.
    std::lock_guard lock(recover_mutex_);
    long long now = now_seconds();
    // A request older than the minute no longer limits anything: drop those, so made-up addresses cannot pile up.
    if (now - recover_swept_at_ >= 60) {
      recover_swept_at_ = now;
      std::erase_if(last_recover_, [now](const auto& seen) { return now - seen.second >= 60; });
    }
    auto it = last_recover_.find(key);
    // Entries can outlive their minute until the next sweep, so the age is tested again. A request
    // at 100 followed by one at 125 is told to wait 60 - 25 = 35 seconds.
    if (it != last_recover_.end() && now - it->second < 60) {
      return api_error(429, "over_email_send_rate_limit",
                       "For security purposes, you can only request this after " + std::to_string(60 - (now - it->second)) +
                           " seconds.");
    }
    // Recorded before the token is created, so a request that fails later still counts towards the
    // minute.
    last_recover_[key] = now;
  }
  auto params = parse_query_string(request.query).value_or(QueryParams{});
  auto redirect = query_value(params, "redirect_to").value_or("");
  if (const auto& user = target.user) {
    auto token = store.create_recovery(user->id);
    // No mail is sent: the one-time link goes to this console only.
    std::string link = config_.public_url + "/auth/v1/verify?type=recovery&token=" + percent_encode(*token);
    // A return address that is not allowed is left out without an error, and verify then refuses
    // the link for want of one.
    if (!redirect.empty() && redirect_allowed(redirect)) link += "&redirect_to=" + percent_encode(redirect);
    std::cout << "[auth] password reset link for " << user->email << ": " << link << std::endl;
  }
  return json_answer(200, json::object());
}

// Opened in a browser from the recovery link, so problems are shown as pages, or passed to the app
// once the return address is known to be allowed.
HttpResponse AuthHandler::verify(const HttpRequest& request) {
  auto params = parse_query_string(request.query).value_or(QueryParams{});
  auto type = query_value(params, "type").value_or("");
  auto token = query_value(params, "token").value_or("");
  auto redirect = query_value(params, "redirect_to").value_or("");
  if (type != "recovery" || token.empty()) {
    return html_answer(400, render_message_page("Link not valid", "This link is not a password reset link."));
  }
  // Checked before the token is consumed, so opening a link with a bad return address does not use
  // up its one chance.
  if (redirect.empty() || !redirect_allowed(redirect)) {
    return html_answer(400, render_message_page("Link not valid", "This reset link has no allowed return address."));
  }
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  auto user_id = store.consume_recovery(token);
  if (!user_id) {
    return redirect_to(redirect + "#error=access_denied&error_code=otp_expired&error_description=" +
                       percent_encode("Email link is invalid or has expired"));
  }
  auto user = store.user_by_id(*user_id);
  if (!user) return html_answer(404, render_message_page("Link not valid", "The account no longer exists."));
  auto session = issue_session(store, *user, "otp");
  // The tokens travel after "#", a part of the address that browsers do not send to the server, so
  // they stay out of the receiving site's request logs.
  std::string fragment = "access_token=" + session["access_token"].get<std::string>() +
                         "&expires_at=" + std::to_string(session["expires_at"].get<long long>()) +
                         "&expires_in=" + std::to_string(session["expires_in"].get<long long>()) +
                         "&refresh_token=" + session["refresh_token"].get<std::string>() +
                         "&token_type=bearer&type=recovery";
  return redirect_to(redirect + "#" + fragment);
}

namespace {

// The sign-in parameters in one form for both steps: read from the query when the page is shown
// and from the form body when it is submitted.
struct AuthorizeRequest {
  std::string provider, redirect, challenge, method;
};

// Returns the message to send back to the app, or nothing when the request can go on. It does not
// cover the return address, which must be checked first because the message is delivered there.
std::optional<std::string> authorize_problem(const AuthorizeRequest& a) {
  if (a.provider != "google" && a.provider != "apple") return "Unsupported provider: provider is not enabled";
  if (a.challenge.empty()) return "PKCE flow requires code_challenge";
  // An S256 challenge is a 32-byte digest in unpadded base64url, which is exactly 43 characters; a
  // plain challenge is the verifier itself and may run to 128.
  if (a.challenge.size() < 43 || a.challenge.size() > 128) return "code challenge has to be between 43 and 128 characters";
  if (a.method != "s256" && a.method != "plain") return "code challenge method not supported";
  return std::nullopt;
}

AuthorizeRequest read_authorize(const QueryParams& params) {
  AuthorizeRequest a{query_value(params, "provider").value_or(""), query_value(params, "redirect_to").value_or(""),
                     query_value(params, "code_challenge").value_or(""),
                     query_value(params, "code_challenge_method").value_or("")};
  // Clients write "S256", while the checks and pkce_grant compare in lower case. The cast matters
  // because tolower is undefined for negative char values.
  for (auto& c : a.method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a;
}

}  // namespace

// Shows the sign-in form and stores nothing: the request's parameters ride along as hidden fields
// and come back with the submission.
HttpResponse AuthHandler::authorize_page(const HttpRequest& request) {
  auto params = parse_query_string(request.query).value_or(QueryParams{});
  auto a = read_authorize(params);
  // Until the return address has passed, errors must be shown on a page here; redirecting them
  // would send the browser to an unchecked site.
  if (a.redirect.empty() || !redirect_allowed(a.redirect)) {
    return html_answer(400, render_message_page("Sign-in refused", "The return address is not allowed."));
  }
  if (auto problem = authorize_problem(a)) {
    return redirect_to(with_query(a.redirect, "error=invalid_request&error_code=validation_failed&error_description=" +
                                                  percent_encode(*problem)));
  }
  std::map<std::string, std::string> hidden = {{"provider", a.provider},
                                               {"redirect_to", a.redirect},
                                               {"code_challenge", a.challenge},
                                               {"code_challenge_method", a.method}};
  return html_answer(200, render_authorize_page(hidden, a.provider, ""));
}

// Checks the posted form from the start, since its hidden fields come back from the browser and
// may differ from what the page was given.
HttpResponse AuthHandler::authorize_submit(const HttpRequest& request) {
  auto form = parse_query_string(request.body).value_or(QueryParams{});
  auto a = read_authorize(form);
  if (a.redirect.empty() || !redirect_allowed(a.redirect)) {
    return html_answer(400, render_message_page("Sign-in refused", "The return address is not allowed."));
  }
  if (auto problem = authorize_problem(a)) {
    return redirect_to(with_query(a.redirect, "error=invalid_request&error_code=validation_failed&error_description=" +
                                                  percent_encode(*problem)));
  }
  // Anything but an explicit "allow" is a cancellation, and it is settled before the account is
  // looked up or a password attempt is counted.
  if (query_value(form, "decision").value_or("") != "allow") {
    return redirect_to(with_query(a.redirect, "error=access_denied&error_code=access_denied&error_description=" +
                                                  percent_encode("The sign-in was cancelled")));
  }
  auto target = sign_in_target(query_value(form, "email").value_or(""), request);
  auto password = query_value(form, "password").value_or("");
  std::optional<std::string> device;
  // The cookie is checked against this account's id, so a device known to one user gains nothing
  // when signing in as another.
  if (target.user) device = devices_.device(request.header("cookie"), target.user->id, now_seconds());
  // A recognised device is throttled under its own name and as trusted, so wrong guesses from
  // elsewhere are not counted as its own. Without one, the address and Origin name the caller, and
  // it is not trusted.
  auto refusal = device ? check_password(target, password, "device:" + *device, true)
                        : check_password(target, password, caller_of(request), false);
  // A wait keeps its 429 status and gets its own message, so the user does not take it for a wrong
  // password. The hidden fields are passed again so the form can be resubmitted.
  if (refusal && refusal->status == 429) {
    std::map<std::string, std::string> hidden = {{"provider", a.provider},
                                                 {"redirect_to", a.redirect},
                                                 {"code_challenge", a.challenge},
                                                 {"code_challenge_method", a.method}};
    return html_answer(429, render_authorize_page(hidden, a.provider, "Too many attempts: wait a moment and try again"));
  }
  if (refusal) {
    std::map<std::string, std::string> hidden = {{"provider", a.provider},
                                                 {"redirect_to", a.redirect},
                                                 {"code_challenge", a.challenge},
                                                 {"code_challenge_method", a.method}};
    // A wrong password shows the form again with status 200 rather than the JSON refusal, because
    // a person in a browser is reading it.
    return html_answer(200, render_authorize_page(hidden, a.provider, "Invalid login credentials"));
  }
  auto lease = pool_.acquire(pool_caller(request));
  AuthStore store(lease.get());
  // No session starts here. The challenge and method are stored with the code, and the session
  // begins when pkce_grant receives that code with a fitting verifier.
  auto code = store.create_flow(target.user->id, a.challenge, a.method, a.provider);
  auto answer = redirect_to(with_query(a.redirect, "code=" + percent_encode(code)));
  // Issued only after a correct password, so holding the cookie means this browser has signed in
  // to this account before.
  answer.set("Set-Cookie", devices_.issue(target.user->id, now_seconds()));
  return answer;
}

}  // namespace korvane
