#pragma once
// Signing and checking the gateway's JWTs: access tokens and the anon key.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

enum class JwtError { malformed, bad_signature, expired, not_yet_valid };

struct JwtResult {
  std::optional<nlohmann::json> claims;
  JwtError error = JwtError::malformed;
};

// A claim's text, or "" when it is absent or not a string: claims come from outside and may hold any type.
std::string string_claim(const nlohmann::json& claims, const char* name);

// HS256 tokens signed with the installation's secret.
class JwtSigner {
 public:
  explicit JwtSigner(std::string secret);
  std::string sign(const nlohmann::json& claims) const;
  // `now` is Unix seconds; tests pass their own clock.
  JwtResult verify(std::string_view token, long long now) const;

 private:
  std::string mac(std::string_view signing_input) const;
  std::string secret_;
};

}  // namespace korvane
