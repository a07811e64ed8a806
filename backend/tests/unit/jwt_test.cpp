/*
 * Signs tokens and verifies them at a chosen time, then checks either the claims or the exact
 * error that comes back. Bad tokens are built by cutting a good one at its dots and joining the
 * parts again with other claims or another header. The base64url coding underneath is tested on
 * its own at the end.
 */
#include "auth/base64url.hpp"
#include "auth/jwt.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

namespace korvane {
namespace {

const std::string kSecret = "a-test-secret-that-is-long-enough-0123456789";

TEST(Jwt, SignedTokenVerifiesWithItsClaims) {
  ASSERT_GE(sodium_init(), 0);
  JwtSigner signer(kSecret);
  auto token = signer.sign({{"sub", "u1"}, {"role", "authenticated"}, {"exp", 2000}});
  auto result = signer.verify(token, 1000);
  ASSERT_TRUE(result.claims);
  EXPECT_EQ((*result.claims)["sub"], "u1");
}

TEST(Jwt, RefusesExpiredForgedAndMalformedTokens) {
  JwtSigner signer(kSecret);
  JwtSigner other("another-secret-that-is-long-enough-9876543210");
  auto good = signer.sign({{"role", "anon"}, {"exp", 2000}});
  // The part between the first and the last dot: for "aa.bbb.cc" those are at 2 and 6, so the
  // length is 6 - 2 - 1 = 3.
  auto body = good.substr(good.find('.') + 1, good.rfind('.') - good.find('.') - 1);
  auto header = good.substr(0, good.find('.'));
  // The closing dot leaves an empty signature, so there are still three parts and the refusal
  // cannot rest on counting them.
  auto none_alg = base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." + body + ".";
  auto raised = header + "." + base64url_encode(R"({"role":"service_role","exp":2000})") + good.substr(good.rfind('.'));

  struct Case {
    const char* name;
    std::string token;
    long long now;
    JwtError error;
  };
  // The first row verifies at exactly exp: a token is already expired in that second, not one
  // later.
  const Case cases[] = {
      {"expired", good, 2000, JwtError::expired},
      {"other secret", other.sign({{"role", "anon"}, {"exp", 2000}}), 1000, JwtError::bad_signature},
      {"claims swapped under the old signature", raised, 1000, JwtError::bad_signature},
      {"alg none", none_alg, 1000, JwtError::malformed},
      {"two parts", header + "." + body, 1000, JwtError::malformed},
      {"not base64", "a.b!.c", 1000, JwtError::malformed},
      {"empty", "", 1000, JwtError::malformed},
  };
  for (const auto& c : cases) {
    auto result = signer.verify(c.token, c.now);
    EXPECT_FALSE(result.claims) << c.name;
    EXPECT_EQ(result.error, c.error) << c.name;
  }
}

TEST(Jwt, AnonKeyShapeIsTheDocumentedLength) {
  JwtSigner signer(kSecret);
  auto token = signer.sign(
      {{"iss", "supabase"}, {"ref", "abcdefghijklmnopqrst"}, {"role", "anon"}, {"iat", 1765000000}, {"exp", 2080000000}});
  // The compact claims are 95 bytes, or 127 base64url characters, which leaves 81 for header,
  // signature and two dots. Padding or spaces in the JSON would change the total.
  EXPECT_EQ(token.size(), 208u);
}

TEST(Base64Url, RoundTripsAndRejectsPadding) {
  // The length is given because the first byte is NUL, where a plain C string would end.
  std::string bytes("\x00\xff\x10 binary", 10);
  EXPECT_EQ(base64url_decode(base64url_encode(bytes)), bytes);
  EXPECT_FALSE(base64url_decode("YQ=="));
}

}  // namespace
}  // namespace korvane
