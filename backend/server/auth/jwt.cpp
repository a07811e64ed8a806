// HS256 only: a token naming any other algorithm is refused, so a token cannot choose how it is checked.
#include "auth/jwt.hpp"
#include "http/request_json.hpp"

#include "auth/base64url.hpp"

#include <sodium.h>

namespace korvane {

// Signs JSON claims into three-part tokens and checks such tokens against the same secret. Signing
// encodes header and claims, then appends the MAC of that text; verifying splits at the dots,
// recomputes the MAC over the text as received and reads the claims after it matches. Time is
// passed in by the caller, which keeps the result independent of the system clock.
std::string string_claim(const nlohmann::json& claims, const char* name) {
  if (!claims.is_object()) return {};
  auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

JwtSigner::JwtSigner(std::string secret) : secret_(std::move(secret)) {}

std::string JwtSigner::mac(std::string_view signing_input) const {
  std::string out(crypto_auth_hmacsha256_BYTES, '\0');
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret_.data()), secret_.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(signing_input.data()),
                                signing_input.size());
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

std::string JwtSigner::sign(const nlohmann::json& claims) const {
  // The header is the same for every token, so it is encoded once, on first use.
  static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  std::string input = header + "." + base64url_encode(claims.dump());
  return input + "." + base64url_encode(mac(input));
}

JwtResult JwtSigner::verify(std::string_view token, long long now) const {
  JwtResult result;
  auto first = token.find('.');
  if (first == std::string_view::npos) return result;
  auto second = token.find('.', first + 1);
  // Exactly two dots are accepted; a further one would leave it unclear where the signature
  // starts.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return result;

  auto header_raw = base64url_decode(token.substr(0, first));
  auto payload_raw = base64url_decode(token.substr(first + 1, second - first - 1));
  auto signature = base64url_decode(token.substr(second + 1));
  if (!header_raw || !payload_raw || !signature) return result;

  auto header = parse_request_json(*header_raw);
  if (!header.is_object()) return result;
  auto alg = header.find("alg");
  if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "HS256") return result;

  // Covers the received characters up to the second dot, not re-encoded JSON, so another signer's
  // key order or spacing doesn't matter.
  auto expected = mac(token.substr(0, second));
  // The lengths are compared first because sodium_memcmp reads expected.size() bytes from both
  // buffers. It takes constant time, so timing doesn't show how many bytes matched.
  if (signature->size() != expected.size() ||
      sodium_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    result.error = JwtError::bad_signature;
    return result;
  }

  auto claims = parse_request_json(*payload_raw);
  if (!claims.is_object()) return result;
  if (claims.contains("exp")) {
    // The expiry second itself counts as expired: with "exp" 1000 the token passes at 999 and
    // fails at 1000. An "exp" that isn't a number is refused the same way.
    if (!claims["exp"].is_number() || claims["exp"].get<double>() <= static_cast<double>(now)) {
      result.error = JwtError::expired;
      return result;
    }
  }
  // Here the boundary is inclusive: a token with "nbf" 1000 is accepted from 1000 on.
  if (claims.contains("nbf") && claims["nbf"].is_number() && claims["nbf"].get<double>() > static_cast<double>(now)) {
    result.error = JwtError::not_yet_valid;
    return result;
  }
  result.claims = std::move(claims);
  return result;
}

}  // namespace korvane
