// Every token and code is looked up by its digest, so the tables never hold one that could be replayed.
#include "auth/auth_store.hpp"

#include "auth/base64url.hpp"
#include "db/db_pool.hpp"

#include <libpq-fe.h>

#include <stdexcept>
#include <variant>

namespace korvane {
namespace {

// Runs the auth schema's SQL for accounts, sessions, refresh tokens, sign-in codes and recovery
// tokens on one borrowed connection. Refresh tokens, codes and recovery tokens are handed to the
// caller once in the clear, while the tables get their SHA-256 digests. Single-use values are
// spent in the same statement that reads them, so two requests cannot both succeed with one. An
// empty result reports an expected outcome such as a missing row or a taken address; most other
// database failures are thrown for the request handler to turn into an error answer.
constexpr const char* kUserColumns = "u.id::text, u.email, coalesce(u.encrypted_password, ''), auth.user_json(u.id)::text";

// Expects the columns in the order of kUserColumns: id, address, password hash, then the record as
// JSON. Changing one means changing the other.
std::optional<StoredUser> read_user(const PgResult& r) {
  if (!r.ok()) throw std::runtime_error(PQresultErrorMessage(r.get()));
  if (r.rows() == 0) return std::nullopt;
  return StoredUser{r.value(0, 0), r.value(0, 1), r.value(0, 2), nlohmann::json::parse(r.value(0, 3))};
}

// For statements where any failure is unexpected; the thrown message is libpq's own text.
void require_ok(const PgResult& r) {
  if (!r.ok()) throw std::runtime_error(PQresultErrorMessage(r.get()));
}

bool is_unique_violation(const PgResult& r) {
  const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
  // 23505 is PostgreSQL's SQLSTATE for a unique violation. The field can be null when a result
  // carries no error code, hence the test before the string is built.
  return state && std::string(state) == "23505";
}

}  // namespace

// Both sides are folded by the database, so one rule for letter case decides the match.
std::optional<StoredUser> AuthStore::user_by_email(const std::string& email) {
  return read_user(exec_params(conn_, std::string("SELECT ") + kUserColumns +
                                          " FROM auth.users u WHERE lower(u.email) = lower($1)",
                               {email}));
}

// Fetches the account, its folded address and whether this caller signed in to it within own_days,
// all in one query, so a sign-in needs a single round trip before the password check.
SignInTarget AuthStore::sign_in_target(const std::string& email, const std::string& caller, int own_days) {
  auto r = exec_params(conn_,
                       "SELECT f.folded, u.id::text, u.email, coalesce(u.encrypted_password, ''), "
                       "CASE WHEN u.id IS NULL THEN NULL ELSE auth.user_json(u.id)::text END, "
                       "EXISTS (SELECT 1 FROM auth.sign_in_callers c WHERE c.user_id = u.id AND c.caller = $2 "
                       "        AND c.signed_in_at > now() - make_interval(days => $3::int)) "
                       "FROM (SELECT lower($1::text) AS folded) f LEFT JOIN auth.users u ON lower(u.email) = f.folded",
                       {email, caller, std::to_string(own_days)});
  require_ok(r);
  // The folded address is the left side of the join, so a row comes back even when no account
  // matches; only the user columns are then null.
  SignInTarget target{r.value(0, 0), std::nullopt};
  if (!r.is_null(0, 1)) {
    target.user = StoredUser{r.value(0, 1), r.value(0, 2), r.value(0, 3), nlohmann::json::parse(r.value(0, 4))};
    // A lookup that names no caller, as recovery does, never counts as the account's own caller.
    target.own_caller = !caller.empty() && r.value(0, 5) == "t";
  }
  return target;
}

// Records a caller, or renews its time, and trims the user's list to the newest `kept`, so a
// long-lived account does not gather callers without end.
void AuthStore::remember_caller(const std::string& user_id, const std::string& caller, int kept) {
  // Parts of one PostgreSQL statement share a snapshot, so the DELETE cannot see the row just
  // inserted. The current caller is therefore left out on both sides and given one place: with
  // kept at 3, LIMIT 2 spares the two newest others, which makes three.
  require_ok(exec_params(conn_,
                         "WITH seen AS (INSERT INTO auth.sign_in_callers (user_id, caller) VALUES ($1::uuid, $2) "
                         "  ON CONFLICT (user_id, caller) DO UPDATE SET signed_in_at = now()) "
                         "DELETE FROM auth.sign_in_callers WHERE user_id = $1::uuid AND caller <> $2 AND caller NOT IN "
                         "  (SELECT caller FROM auth.sign_in_callers WHERE user_id = $1::uuid AND caller <> $2 "
                         "   ORDER BY signed_in_at DESC LIMIT $3::int - 1)",
                         {user_id, caller, std::to_string(kept)}));
}

// Text that is not a UUID makes the cast fail and throws; an id that is well formed but unknown
// gives an empty result.
std::optional<StoredUser> AuthStore::user_by_id(const std::string& id) {
  return read_user(exec_params(conn_, std::string("SELECT ") + kUserColumns + " FROM auth.users u WHERE u.id = $1::uuid",
                               {id}));
}

std::optional<StoredUser> AuthStore::create_user(const std::string& email, const std::string& password_hash,
                                                 const nlohmann::json& metadata) {
  // The address is stored in lower case and marked as confirmed at once, so a new account can sign
  // in without a mail step.
  auto r = exec_params(conn_,
                       "INSERT INTO auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at) "
                       "VALUES (lower($1), $2, $3::jsonb, now()) RETURNING id::text",
                       {email, password_hash, metadata.dump()});
  if (!r.ok()) {
    if (is_unique_violation(r)) return std::nullopt;
    throw std::runtime_error(PQresultErrorMessage(r.get()));
  }
  // Read back through user_by_id so that a new user has the same shape, JSON record included, as
  // one that is looked up.
  return user_by_id(r.value(0, 0));
}

void AuthStore::touch_sign_in(const std::string& user_id) {
  require_ok(exec_params(conn_, "UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1::uuid", {user_id}));
}

// Changes only what is given: coalesce keeps a column whose parameter is null. Metadata is merged
// at the top level, so {"a":1,"b":2} updated with {"b":3} becomes {"a":1,"b":3}, and keys that are
// not sent survive.
std::optional<bool> AuthStore::update_user(const std::string& id, const std::optional<std::string>& email,
                                           const std::optional<std::string>& password_hash,
                                           const std::optional<nlohmann::json>& metadata) {
  std::optional<std::string> meta;
  if (metadata) meta = metadata->dump();
  auto r = exec_params(conn_,
                       "UPDATE auth.users SET email = coalesce(lower($2), email), "
                       "encrypted_password = coalesce($3, encrypted_password), "
                       "raw_user_meta_data = raw_user_meta_data || coalesce($4::jsonb, '{}'::jsonb), "
                       "updated_at = now() WHERE id = $1::uuid",
                       {id, email, password_hash, meta});
  if (!r.ok()) {
    if (is_unique_violation(r)) return std::nullopt;
    throw std::runtime_error(PQresultErrorMessage(r.get()));
  }
  // True means the statement ran, not that a row matched; the caller finds out by reading the user
  // again.
  return true;
}

// The session row comes first because the refresh token is stored with its id.
IssuedRefresh AuthStore::start_session(const std::string& user_id) {
  auto s = exec_params(conn_, "INSERT INTO auth.sessions (user_id) VALUES ($1::uuid) RETURNING id::text", {user_id});
  require_ok(s);
  IssuedRefresh issued{s.value(0, 0), random_token_base64url(32)};
  require_ok(exec_params(conn_,
                         "INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id) VALUES ($1, $2::uuid, $3::uuid)",
                         {sha256_hex(issued.token), issued.session_id, user_id}));
  return issued;
}

// Spends a refresh token and issues its successor in the same session. The row lock makes a second
// simultaneous use wait; it then finds the token revoked and counts as a reuse.
std::variant<std::pair<std::string, IssuedRefresh>, RefreshFailure> AuthStore::rotate(const std::string& token) {
  // Revoking and reading in one statement makes concurrent uses of one token race safely.
  auto r = exec_params(conn_,
                       "WITH t AS (SELECT id, revoked, session_id FROM auth.refresh_tokens WHERE token_hash = $1 FOR UPDATE), "
                       "u AS (UPDATE auth.refresh_tokens rt SET revoked = true, updated_at = now() FROM t "
                       "      WHERE rt.id = t.id AND NOT t.revoked RETURNING rt.session_id, rt.user_id) "
                       "SELECT (SELECT revoked FROM t), u.session_id::text, u.user_id::text, (SELECT session_id::text FROM t) "
                       "FROM (SELECT 1) one LEFT JOIN u ON true",
                       {sha256_hex(token)});
  require_ok(r);
  // The query gives one row whatever happens, so nulls carry the result: no revoked flag means the
  // digest matched no token.
  if (r.is_null(0, 0)) return RefreshFailure::not_found;
  // The token exists but the update skipped it, so it was already revoked. The session id is then
  // taken from the fourth column, which reads the token row and not the update.
  if (r.is_null(0, 1)) {
    // A used token coming back means it leaked: the whole session ends, for the thief and the owner alike.
    require_ok(exec_params(conn_, "DELETE FROM auth.sessions WHERE id = $1::uuid", {r.value(0, 3)}));
    return RefreshFailure::already_used;
  }
  // The session id carries over, so access tokens issued earlier still name a live session after a
  // refresh.
  IssuedRefresh next{r.value(0, 1), random_token_base64url(32)};
  std::string user_id = r.value(0, 2);
  require_ok(exec_params(conn_,
                         "INSERT INTO auth.refresh_tokens (token_hash, session_id, user_id) VALUES ($1, $2::uuid, $3::uuid)",
                         {sha256_hex(next.token), next.session_id, user_id}));
  require_ok(exec_params(conn_, "UPDATE auth.sessions SET refreshed_at = now() WHERE id = $1::uuid", {next.session_id}));
  return std::make_pair(user_id, next);
}

bool AuthStore::session_alive(const std::string& session_id, const std::string& user_id) {
  auto r = exec_params(conn_, "SELECT 1 FROM auth.sessions WHERE id = $1::uuid AND user_id = $2::uuid",
                       {session_id, user_id});
  // A failed query counts as a dead session and does not throw, so a claim that is not a valid
  // UUID is refused like an ended one. The user must match too, so a session cannot vouch for
  // another account.
  return r.ok() && r.rows() == 1;
}

// Each branch is tied to the user's id, so a session id belonging to someone else deletes nothing.
// Any scope other than "global" or "others" ends the given session alone, so callers check the
// word beforehand.
void AuthStore::end_sessions(const std::string& user_id, const std::string& session_id, const std::string& scope) {
  if (scope == "global") {
    require_ok(exec_params(conn_, "DELETE FROM auth.sessions WHERE user_id = $1::uuid", {user_id}));
  } else if (scope == "others") {
    require_ok(exec_params(conn_, "DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid",
                           {user_id, session_id}));
  } else {
    require_ok(exec_params(conn_, "DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id = $2::uuid",
                           {user_id, session_id}));
  }
}

// The challenge and its method are stored as given, so they must have passed the handler's checks
// already. The code itself exists only in the return value.
std::string AuthStore::create_flow(const std::string& user_id, const std::string& challenge, const std::string& method,
                                   const std::string& provider) {
  std::string code = random_token_base64url(24);
  require_ok(exec_params(conn_,
                         "INSERT INTO auth.flow_state (auth_code_hash, user_id, code_challenge, code_challenge_method, "
                         "provider) VALUES ($1, $2::uuid, $3, $4, $5)",
                         {sha256_hex(code), user_id, challenge, method, provider}));
  return code;
}

// Deleting and returning in one statement makes the code single-use: of two simultaneous calls
// only one gets the row. A code exactly 10 minutes old is already refused, with the same empty
// result as an unknown one.
std::optional<FlowState> AuthStore::consume_flow(const std::string& code) {
  auto r = exec_params(conn_,
                       "DELETE FROM auth.flow_state WHERE auth_code_hash = $1 AND created_at > now() - interval '10 minutes' "
                       "RETURNING user_id::text, code_challenge, code_challenge_method",
                       {sha256_hex(code)});
  require_ok(r);
  if (r.rows() == 0) return std::nullopt;
  return FlowState{r.value(0, 0), r.value(0, 1), r.value(0, 2)};
}

// Either returns a token or throws, which is why the caller reads the optional without testing it.
std::optional<std::string> AuthStore::create_recovery(const std::string& user_id) {
  std::string token = random_token_base64url(24);
  require_ok(exec_params(conn_, "INSERT INTO auth.recovery_tokens (token_hash, user_id) VALUES ($1, $2::uuid)",
                         {sha256_hex(token), user_id}));
  return token;
}

// Works like consume_flow but with an hour's life, since the link has to be passed to a person
// first. Expired, used and unknown tokens all give the same empty result.
std::optional<std::string> AuthStore::consume_recovery(const std::string& token) {
  auto r = exec_params(conn_,
                       "DELETE FROM auth.recovery_tokens WHERE token_hash = $1 AND created_at > now() - interval '1 hour' "
                       "RETURNING user_id::text",
                       {sha256_hex(token)});
  require_ok(r);
  if (r.rows() == 0) return std::nullopt;
  return r.value(0, 0);
}

}  // namespace korvane
