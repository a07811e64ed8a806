/*
 * Checks which launch arguments count as a deep link and in what form the link is passed on.
 * accept_deep_link takes the argument list and the allowed schemes and answers the serialised link
 * or nullopt, so a launch can fail on its number of arguments, on the scheme or on an address that
 * does not parse. The last test calls the URL functions directly.
 */
#include <gtest/gtest.h>

#include "deep_link.h"
#include "url.h"

namespace {

using Args = std::vector<std::string>;
const std::vector<std::string> kSchemes{"com.bramblewicks.korvane.gym.desktop"};
const std::string kCallback = "com.bramblewicks.korvane.gym.desktop://auth/callback?code=x";

std::optional<std::string> accept(const Args& args) { return korvane::accept_deep_link(args, kSchemes); }

// The link has to be the second of exactly two arguments; an extra one before or after it refuses
// the launch.
TEST(DeepLink, AcceptsExactlyProgramPathPlusOneLinkOfTheScheme) {
  EXPECT_EQ(accept({"/bin/app", kCallback}), kCallback);
  EXPECT_EQ(accept({"/bin/app"}), std::nullopt);
  EXPECT_EQ(accept({}), std::nullopt);
  EXPECT_EQ(accept({"/bin/app", kCallback, "--extra"}), std::nullopt);
  EXPECT_EQ(accept({"/bin/app", "--automation", kCallback}), std::nullopt);
  // With no schemes to match, even a well-formed link is refused.
  EXPECT_EQ(korvane::accept_deep_link(Args{"/bin/app", kCallback}, {}), std::nullopt);
}

// The scheme is compared whole, so the `.evil` suffix fails. A scheme cannot begin with a digit,
// ports end at 65535, and a port needs a host before it.
TEST(DeepLink, RefusesOtherSchemesAndUnparsableAddresses) {
  const char* refused[] = {
      "https://auth/callback?code=x",
      "com.bramblewicks.korvane.gym.desktop.evil://auth/callback",
      "mailto:ana@example.com",
      "not a url",
      "",
      "://auth/callback",
      "1com.bramblewicks.korvane.gym.desktop://x",
      "com.bramblewicks.korvane.gym.desktop://a b/callback",   // a space in the host
      "com.bramblewicks.korvane.gym.desktop://auth:99999/x",  // port out of range
      "com.bramblewicks.korvane.gym.desktop://auth:12ab/x",
      "com.bramblewicks.korvane.gym.desktop://:80/x",
  };
  for (const char* link : refused) EXPECT_EQ(accept({"/bin/app", link}), std::nullopt) << link;
}

// The scheme becomes lower case while the host keeps its case, and a port loses leading zeros:
// `AUTH:0080` gives `AUTH:80`. Outer white space goes, and dot segments are resolved, so
// `/a/../callback/./` becomes `/callback/`. Spaces and non-ASCII bytes are percent-encoded, but an
// escape already present, such as `%41`, stays as it is.
TEST(DeepLink, AnswersTheSerialisedFormOfTheLink) {
  struct Case {
    const char* input;
    const char* serialised;
  };
  const Case cases[] = {
      {"com.bramblewicks.korvane.gym.desktop://auth/callback?code=x", "com.bramblewicks.korvane.gym.desktop://auth/callback?code=x"},
      {"COM.Bramblewicks.Korvane.Gym.Desktop://auth/callback", "com.bramblewicks.korvane.gym.desktop://auth/callback"},
      {"  com.bramblewicks.korvane.gym.desktop://auth/callback\n", "com.bramblewicks.korvane.gym.desktop://auth/callback"},
      {"com.bramblewicks.korvane.gym.desktop://auth/a/../callback/./", "com.bramblewicks.korvane.gym.desktop://auth/callback/"},
      {"com.bramblewicks.korvane.gym.desktop://auth/call back?q=a b#f g", "com.bramblewicks.korvane.gym.desktop://auth/call%20back?q=a%20b#f%20g"},
      {"com.bramblewicks.korvane.gym.desktop://auth/caf\xc3\xa9", "com.bramblewicks.korvane.gym.desktop://auth/caf%C3%A9"},
      {"com.bramblewicks.korvane.gym.desktop://AUTH:0080", "com.bramblewicks.korvane.gym.desktop://AUTH:80"},
      {"com.bramblewicks.korvane.gym.desktop://u:p@auth/x", "com.bramblewicks.korvane.gym.desktop://u:p@auth/x"},
      {"com.bramblewicks.korvane.gym.desktop:auth/callback", "com.bramblewicks.korvane.gym.desktop:auth/callback"},
      {"com.bramblewicks.korvane.gym.desktop:/auth//x", "com.bramblewicks.korvane.gym.desktop:/auth//x"},
      {"com.bramblewicks.korvane.gym.desktop:///auth", "com.bramblewicks.korvane.gym.desktop:///auth"},
      {"com.bramblewicks.korvane.gym.desktop://auth?code=%41", "com.bramblewicks.korvane.gym.desktop://auth?code=%41"},
  };
  for (const Case& c : cases) EXPECT_EQ(accept({"/bin/app", c.input}), std::optional<std::string>(c.serialised)) << c.input;
}

TEST(Url, ReadsTheSchemeOfAnyAddress) {
  EXPECT_EQ(korvane::url_scheme("HTTPS://x"), "https");
  // After its first letter a scheme may also hold digits, `+`, `-` and `.`.
  EXPECT_EQ(korvane::url_scheme("a+b-c.d:rest"), "a+b-c.d");
  EXPECT_EQ(korvane::url_scheme("no-colon"), std::nullopt);
  EXPECT_EQ(korvane::url_scheme("-x:y"), std::nullopt);
  // https is one of the URL Standard's special schemes, so this serialiser declines it.
  EXPECT_EQ(korvane::serialize_non_special_url("https://example.com"), std::nullopt);
}

}  // namespace
