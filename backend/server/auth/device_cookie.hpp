#pragma once
// The local sign-in page's device cookies: a browser that signed in to an account there gets a signed cookie
// naming the account, and its later attempts count as its own, apart from guesses by anyone without it.
#include "auth/jwt.hpp"

#include <optional>
#include <string>

namespace korvane {

class DeviceCookies {
 public:
  explicit DeviceCookies(const JwtSigner& signer) : signer_(signer) {}

  // A Set-Cookie value marking this browser for the account; `now` is Unix seconds.
  std::string issue(const std::string& user_id, long long now) const;
  // The device's id when `cookie_header` carries a valid cookie for the account.
  std::optional<std::string> device(const std::string& cookie_header, const std::string& user_id, long long now) const;

 private:
  const JwtSigner& signer_;
};

}  // namespace korvane
