// One cookie per account, so signing in to a second account keeps the first one's; the audience keeps these
// tokens from passing as keys or access tokens and access tokens from passing as these.
#include "auth/device_cookie.hpp"

#include "auth/base64url.hpp"

namespace korvane {
namespace {

// Issues and reads a signed cookie that ties a browser to one account. The cookie's name is
// derived from the user id, so issuing and reading find the same cookie without a lookup table.
// Its value is a token from the shared signer, whose random "jti" serves as the device id; reading
// it back requires a valid signature and matching audience and subject.
constexpr const char* kAudience = "korvane-device";
// Sets both the token's "exp" and the cookie's Max-Age, 7776000 seconds, so the two lapse
// together.
constexpr long long kLifetimeSeconds = 90LL * 24 * 3600;

// Hashing gives a short name of fixed length in cookie-safe characters, whatever the id holds.
// Shortened hashes could collide, so device() still compares "sub" with the full id.
std::string cookie_name(const std::string& user_id) { return "korvane-device-" + sha256_hex(user_id).substr(0, 16); }

std::optional<std::string> cookie_value(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    auto end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    auto pair = header.substr(at, end - at);
    auto first = pair.find_first_not_of(' ');
    if (first != std::string::npos) pair = pair.substr(first);
    // The "=" must follow the name directly, or a longer cookie name with the same beginning would
    // match. The first match wins.
    if (pair.size() > name.size() && pair.compare(0, name.size(), name) == 0 && pair[name.size()] == '=') {
      return pair.substr(name.size() + 1);
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

std::string DeviceCookies::issue(const std::string& user_id, long long now) const {
  auto token = signer_.sign({{"aud", kAudience},
                             {"sub", user_id},
                             {"jti", random_token_base64url(16)},
                             {"iat", now},
                             {"exp", now + kLifetimeSeconds}});
  return cookie_name(user_id) + "=" + token + "; Max-Age=" + std::to_string(kLifetimeSeconds) +
         "; Path=/auth/v1/authorize; HttpOnly; SameSite=Strict";
}

std::optional<std::string> DeviceCookies::device(const std::string& cookie_header, const std::string& user_id,
                                                 long long now) const {
  auto value = cookie_value(cookie_header, cookie_name(user_id));
  if (!value) return std::nullopt;
  auto verified = signer_.verify(*value, now);
  if (!verified.claims || string_claim(*verified.claims, "aud") != kAudience ||
      string_claim(*verified.claims, "sub") != user_id) {
    return std::nullopt;
  }
  auto jti = string_claim(*verified.claims, "jti");
  if (jti.empty()) return std::nullopt;
  return jti;
}

}  // namespace korvane
