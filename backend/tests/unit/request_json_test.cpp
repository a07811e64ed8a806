// Depth and encoding checks applied to JSON and names that arrive from outside.
#include "http/request_json.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// nested(2) gives "[[]]". The brackets balance, so depth is the one reason a parser can have to
// refuse the text.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(RequestJson, RefusesDocumentsNestedBeyondTheLimitWithoutRecursing) {
  // The limit itself is still accepted and one level more is refused, which pins the bound as
  // inclusive.
  EXPECT_FALSE(parse_request_json(nested(kMaxJsonDepth)).is_discarded());
  EXPECT_TRUE(parse_request_json(nested(kMaxJsonDepth + 1)).is_discarded());
  // At 75000 levels a parser that calls itself once per bracket could run out of stack before it
  // could answer.
  EXPECT_TRUE(parse_request_json("{\"data\":" + nested(75000) + "}").is_discarded());
}

TEST(RequestJson, BracketsInsideStringsDoNotCount) {
  // The escaped quote sits between the two runs. A scanner that took it for the end of the string
  // would count the 500 braces after it as nesting.
  std::string text = "{\"note\":\"" + std::string(500, '[') + "\\\"" + std::string(500, '{') + "\"}";
  auto parsed = parse_request_json(text);
  ASSERT_TRUE(parsed.is_object());
  // 500 brackets, one quote and 500 braces make 1001, since the escape decodes to a single
  // character.
  EXPECT_EQ(parsed["note"].get<std::string>().size(), 1001u);
}

TEST(RequestJson, Utf8Validation) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  std::vector<Case> cases = {
      {"ascii", "finance_categories", true},
      {"two and three byte letters", "gym_\xc3\xa9t\xe2\x82\xac", true},
      {"four byte letter", "\xf0\x9f\x8f\x8b", true},
      {"lone continuation byte", "gyms\x80", false},
      {"truncated sequence at the end", "gyms\xe2\x82", false},
      {"overlong slash", "\xc0\xaf", false},
      {"surrogate", "\xed\xa0\x80", false},
      {"above U+10FFFF", "\xf4\x90\x80\x80", false},
      {"invalid lead byte", "\xff", false},
  };
  // The case name is printed instead of the text, which may hold bytes that are not valid UTF-8.
  for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << c.name;
}

}  // namespace
}  // namespace korvane
