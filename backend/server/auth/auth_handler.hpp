#pragma once
// The handler of /auth/v1.
#include "db/db_pool.hpp"
#include "config/gateway_config.hpp"
#include "http/http_types.hpp"
#include "auth/device_cookie.hpp"
#include "auth/jwt.hpp"
#include "auth/login_throttle.hpp"
#include "auth/signup_limit.hpp"

#include <map>
#include <optional>
#include <mutex>

namespace korvane {

class AuthStore;
struct SignInTarget;
struct StoredUser;
struct IssuedRefresh;

// /auth/v1: accounts, sessions with rotating refresh tokens, PKCE sign-in through a local page, recovery.
class AuthHandler {
 public:
  AuthHandler(const GatewayConfig& config, const JwtSigner& signer, DbPool& pool);
  // `path` is the part after /auth/v1.
  HttpResponse handle(const HttpRequest& request, const std::string& path);

 private:
  HttpResponse signup(const HttpRequest& request);
  HttpResponse token(const HttpRequest& request);
  HttpResponse password_grant(const HttpRequest& request, const nlohmann::json& body);
  HttpResponse refresh_grant(const HttpRequest& request, const nlohmann::json& body);
  HttpResponse pkce_grant(const HttpRequest& request, const nlohmann::json& body);
  HttpResponse get_user(const HttpRequest& request);
  HttpResponse put_user(const HttpRequest& request);
  HttpResponse logout(const HttpRequest& request);
  HttpResponse recover(const HttpRequest& request);
  HttpResponse verify(const HttpRequest& request);
  HttpResponse authorize_page(const HttpRequest& request);
  HttpResponse authorize_submit(const HttpRequest& request);

  nlohmann::json issue_session(AuthStore& store, const StoredUser& user, const std::string& method);
  // The session answer for `user`'s sign-in that `refresh` continues: its access token, refresh token and user.
  nlohmann::json session_answer(const StoredUser& user, const IssuedRefresh& refresh, const std::string& method) const;
  // The verified claims of the Bearer token of a signed-in user whose session lives, or the refusal to send.
  std::variant<nlohmann::json, HttpResponse> bearer_claims(const HttpRequest& request, AuthStore& store);
  // The same without the session check, which needs the database.
  std::variant<nlohmann::json, HttpResponse> signed_claims(const HttpRequest& request) const;
  std::optional<HttpResponse> ended_session(AuthStore& store, const nlohmann::json& claims);
  bool redirect_allowed(const std::string& url) const;
  SignInTarget sign_in_target(const std::string& email, const HttpRequest& request);
  // Checks a password under the throttle; the refusal to send when it is wrong or must wait.
  std::optional<HttpResponse> check_password(const SignInTarget& target, const std::string& password,
                                             const std::string& caller, bool trusted);

  const GatewayConfig& config_;
  const JwtSigner& signer_;
  DbPool& pool_;
  std::mutex recover_mutex_;
  std::map<std::string, long long> last_recover_;
  long long recover_swept_at_ = 0;
  LoginThrottle throttle_;
  SignupLimit signups_;
  DeviceCookies devices_;
};

}  // namespace korvane
