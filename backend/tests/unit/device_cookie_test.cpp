// A device cookie vouches for one account's browser and for nothing else.
#include "auth/device_cookie.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// Seconds, handed to the calls as an argument, so a later moment is just this value plus an
// offset.
constexpr long long kNow = 1'700'000'000;

// "name=value" of a Set-Cookie value, as a browser sends it back.
std::string sent_back(const std::string& set_cookie) { return set_cookie.substr(0, set_cookie.find(';')); }

class DeviceCookieTest : public ::testing::Test {
 protected:
  // Must stay above cookies: members are built in declaration order, and cookies takes the signer
  // in its initialiser.
  JwtSigner signer{std::string(48, 's')};
  DeviceCookies cookies{signer};
};

TEST_F(DeviceCookieTest, TheBrowserThatSignedInIsKnownForThatAccountOnly) {
  auto pair = sent_back(cookies.issue("user-a", kNow));
  auto device = cookies.device("theme=dark; " + pair + "; other=1", "user-a", kNow + 3600);
  ASSERT_TRUE(device.has_value());
  EXPECT_FALSE(device->empty());
  EXPECT_FALSE(cookies.device(pair, "user-b", kNow).has_value());
  // Same account and same second, so the two device values can differ only through something
  // issue() makes afresh on each call.
  EXPECT_NE(cookies.device(sent_back(cookies.issue("user-a", kNow)), "user-a", kNow), device) << "each sign-in its own";
}

TEST_F(DeviceCookieTest, RefusesWhatItDidNotIssueOrHasExpired) {
  auto pair = sent_back(cookies.issue("user-a", kNow));
  auto name = pair.substr(0, pair.find('='));
  // Cut at the first '=', so the rows below can put other tokens under the real cookie name.
  auto token = pair.substr(pair.find('=') + 1);
  JwtSigner other{std::string(48, 'o')};
  struct Case {
    const char* name;
    std::string header;
    long long at;
  };
  // 91 days is 7,862,400 seconds, past the cookie's life. The access token is signed with the
  // right key, so its refusal has to come from the claims. The "x" row demands a match on the
  // whole name, not just its ending.
  const Case cases[] = {
      {"expired", pair, kNow + 91LL * 24 * 3600},
      {"tampered", name + "=" + token.substr(0, token.size() - 2) + "xx", kNow},
      {"another installation's", sent_back(DeviceCookies(other).issue("user-a", kNow)), kNow},
      {"an access token", name + "=" + signer.sign({{"aud", "authenticated"}, {"sub", "user-a"}, {"jti", "j"}}), kNow},
      {"a lookalike name", "x" + pair, kNow},
      {"none", "", kNow},
  };
  for (const auto& c : cases) EXPECT_FALSE(cookies.device(c.header, "user-a", c.at).has_value()) << c.name;
}

}  // namespace
}  // namespace korvane
