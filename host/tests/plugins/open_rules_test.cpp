/*
 * Compares two separate rules for which addresses may be opened, the opener's and the shell's,
 * over one table. Both functions return a refusal text, and an empty text means the address may be
 * opened. In this table the shell is the stricter one: no row is opened by the shell and refused
 * by the opener. Further tests cover very long input and the wording of refusals.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

#include "opener/open_url_rule.h"
#include "shell/shell_open_rule.h"

namespace korvane {
namespace {

struct AddressCase {
  std::string address;
  bool opener_opens;
  bool shell_opens;
};

void PrintTo(const AddressCase& c, std::ostream* out) {
  // Keeps test listings readable: at most 40 characters, with line breaks and other unprintable
  // bytes shown as '?'. The cast is needed because isprint is undefined for negative char values.
  for (char ch : c.address.substr(0, 40)) *out << (std::isprint(static_cast<unsigned char>(ch)) ? ch : '?');
}

class AddressRules : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressRules, OpenerAndShellDecideAsTheirRulesSay) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(open_url_refusal(c.address).empty(), c.opener_opens) << c.address;
  EXPECT_EQ(shell_open_refusal(c.address).empty(), c.shell_opens) << c.address;
}

// Tests are named by row, case0 being the first, since addresses hold characters that GoogleTest
// does not allow in names. Inserting a row therefore renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Table, AddressRules,
    ::testing::Values(
        AddressCase{"https://example.com/sign-in?x=1", true, true},
        AddressCase{"http://example.com", true, true},
        AddressCase{"mailto:coach@example.com", true, true},
        AddressCase{"tel:+5491144445555", true, false},   // the shell wants a word character first
        AddressCase{"tel:5491144445555", true, true},
        AddressCase{"https://a", true, false},            // one word character and nothing after it
        AddressCase{"https://ab", true, true},
        AddressCase{"https://", true, false},
        AddressCase{"https://\nexample.com", true, false},
        AddressCase{"tel:1\n", true, false},              // "." never matches a line break
        AddressCase{"mailto:@example.com", true, false},
        AddressCase{"file:///etc/passwd", false, false},
        AddressCase{"javascript:alert(1)", false, false},
        AddressCase{"ftp://example.com/file", false, false},
        AddressCase{"com.bramblewicks.korvane.gym.desktop://auth/callback", false, false},
        AddressCase{"HTTPS://EXAMPLE.COM", false, false},
        AddressCase{" https://example.com", false, false},
        AddressCase{"httpx://example.com", false, false},
        AddressCase{"", false, false}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return "case" + std::to_string(info.index); });

TEST(ShellOpenRule, DecidesVeryLongAddressesWithoutExhaustingTheStack) {
  // A matcher that recurses once per character would overflow the stack at two million characters;
  // an accepted and a refused address are both tried.
  std::string long_address = "https://example.com/?q=" + std::string(2'000'000, 'a');
  EXPECT_TRUE(shell_open_refusal(long_address).empty());
  EXPECT_FALSE(shell_open_refusal("file://" + std::string(2'000'000, 'a')).empty());
}

TEST(AddressRefusals, NameTheAddressAndTheRule) {
  EXPECT_NE(open_url_refusal("file:///etc/passwd").find("file:///etc/passwd"), std::string::npos);
  EXPECT_NE(open_url_refusal("file:///etc/passwd").find("https://"), std::string::npos);
  EXPECT_NE(shell_open_refusal("file:///x").find(std::string(kShellOpenPattern)), std::string::npos);
}

}  // namespace
}  // namespace korvane
