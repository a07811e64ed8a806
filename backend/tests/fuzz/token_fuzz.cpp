// Fuzzes tokens: any text as a whole token, and any bytes as the header or the claims of a correctly
// signed one, read the way the gateway reads them.
#include "auth/base64url.hpp"
#include "auth/jwt.hpp"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Feeds arbitrary bytes to token verification, first as a whole token, then as one encoded part of
// a token signed here. signed_token computes an HMAC-SHA256 under the same key the signer holds,
// so a fuzzed header or claims part can get past the signature comparison to the parsing behind
// it. Where verification yields claims, a few are read as strings.
const std::string kSecret(48, 's');

std::string signed_token(const std::string& input) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(kSecret.data()), kSecret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  crypto_auth_hmacsha256_final(&state, mac);
  // The length is passed explicitly because the raw MAC may contain zero bytes.
  return input + "." + korvane::base64url_encode(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const korvane::JwtSigner signer(kSecret);
  static const std::string header = korvane::base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  static const std::string claims = korvane::base64url_encode(R"({"sub":"a","role":"authenticated"})");
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)signer.verify(text, 1'700'000'000);
  std::string part = korvane::base64url_encode(text);
  // The first input pairs the fixed header with fuzzed claims, the second a fuzzed header with
  // fixed claims.
  for (const auto& input : {header + "." + part, part + "." + claims}) {
    auto verified = signer.verify(signed_token(input), 1'700'000'000);
    if (!verified.claims) continue;
    for (const char* name : {"role", "sub", "session_id", "email"}) (void)korvane::string_claim(*verified.claims, name);
  }
  return 0;
}
