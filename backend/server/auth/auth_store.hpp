#pragma once
// The auth schema's reads and writes: accounts, sessions, refresh tokens, sign-in flows and recovery links.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <variant>

struct pg_conn;

namespace korvane {

struct StoredUser {
  std::string id;
  std::string email;
  std::string password_hash;
  nlohmann::json client_json;  // the user object of auth answers
};

struct IssuedRefresh {
  std::string session_id;
  std::string token;  // plain text; only its hash is stored
};

// Who a sign-in names: the account, if any, and the address as the lookup compares it, so that every way of
// writing one address (a Kelvin sign for a "k", say) counts as that address.
struct SignInTarget {
  std::string folded_email;
  std::optional<StoredUser> user;
  bool own_caller = false;  // the caller signed in to this account rightly of late
};

enum class RefreshFailure { not_found, already_used };

struct FlowState {
  std::string user_id;
  std::string challenge;
  std::string method;
};

// The auth schema's rows; tokens and codes are stored as SHA-256 digests only.
class AuthStore {
 public:
  explicit AuthStore(pg_conn* conn) : conn_(conn) {}

  std::optional<StoredUser> user_by_email(const std::string& email);
  // With `caller`, also whether it signed in to the account rightly within `own_days`.
  SignInTarget sign_in_target(const std::string& email, const std::string& caller = {}, int own_days = 30);
  // A right sign-in from `caller`; only the account's latest `kept` callers are remembered.
  void remember_caller(const std::string& user_id, const std::string& caller, int kept = 8);
  std::optional<StoredUser> user_by_id(const std::string& id);
  // Empty when the e-mail is taken.
  std::optional<StoredUser> create_user(const std::string& email, const std::string& password_hash,
                                        const nlohmann::json& metadata);
  void touch_sign_in(const std::string& user_id);
  // Empty when the e-mail is taken by another account.
  std::optional<bool> update_user(const std::string& id, const std::optional<std::string>& email,
                                  const std::optional<std::string>& password_hash,
                                  const std::optional<nlohmann::json>& metadata);

  IssuedRefresh start_session(const std::string& user_id);
  // On success: the user id, session id and the next token (the old one is revoked).
  std::variant<std::pair<std::string, IssuedRefresh>, RefreshFailure> rotate(const std::string& token);
  bool session_alive(const std::string& session_id, const std::string& user_id);
  void end_sessions(const std::string& user_id, const std::string& session_id, const std::string& scope);

  std::string create_flow(const std::string& user_id, const std::string& challenge, const std::string& method,
                          const std::string& provider);
  // Consumes the code: a second call with the same code finds nothing.
  std::optional<FlowState> consume_flow(const std::string& code);

  std::optional<std::string> create_recovery(const std::string& user_id);
  std::optional<std::string> consume_recovery(const std::string& token);

 private:
  pg_conn* conn_;
};

}  // namespace korvane
