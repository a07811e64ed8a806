#include <gtest/gtest.h>

#include <string>

#include "json_text.h"
#include "same_json_document.h"

namespace {

using Json = nlohmann::ordered_json;

// What the bridge reads must be exactly what nlohmann's reader gives: the same document, numbers
// of the same kind (a bound integer is not a real), keys in the same order, the same refusals.
void expect_as_nlohmann(const std::string& text) {
  const Json expected = Json::parse(text, nullptr, false);
  const Json read = korvane::parse_json_text(text);
  ASSERT_EQ(read.is_discarded(), expected.is_discarded()) << text;
  if (expected.is_discarded()) return;
  EXPECT_TRUE(korvane::testing::same_json_document(read, expected)) << text << "\nread as " << read.dump();
}

TEST(JsonText, ReadsWhatNlohmannReads) {
  const std::string cases[] = {
      // a statement as the page sends it
      R"json({"command":"plugin:sql|execute","args":{"db":"sqlite:trelnock-gym.db","query":"INSERT INTO t (a, b) VALUES (?, ?), (?, ?)","values":["5b0c8f1e-6a7d-4c1b-9a3e-2f4d6c8b0a1e",1767225600,null,"booked"]}})json",
      // integers at the edges of each kind, signs, reals
      "[0,1,-1,9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808]",
      "[18446744073709551616,-9223372036854775809,100000000000000000000]",
      "[0.1,-0.0,1e2,1E-2,2.5e+3,5e-324,1.7976931348623157e308,1e309,-1e400,0e0]",
      "[-0]", "-0", "-0.0", "[-0.0,-0,{\"z\":-0}]", "-0e0",
      // strings: escapes, surrogate pairs, a lone surrogate, embedded nul, long text
      R"json(["\u00e9\u4e2d\ud83d\ude00","a\"b\\c\/d\b\f\n\r\t","\u0000x"])json",
      R"json(["\ud800"])json",
      R"json(["\udc00\ud800"])json",
      "[\"" + std::string(5000, 'x') + "\"]",
      // objects: a repeated key, empty containers, nesting
      R"json({"a":1,"b":2,"a":3})json",
      R"json({"":{},"x":[],"y":[[[]]],"z":{"k":{"k":{"k":null}}}})json",
      // top-level scalars and white space
      "5", "\"x\"", "null", "true", " \t\r\n[ 1 , 2 ] \n",
      // not JSON
      "", "   ", "{", "[1,]", "{\"a\":1,}", "[01]", "[1.]", "[.5]", "[+1]", "[NaN]", "[Infinity]",
      "{} x", "[1] [2]", "'x'", "{a:1}", "[\"\x01\"]", "[\"\xff\"]", "[\"\xc3\"]", "[\"\xed\xa0\x80\"]",
      "\xef\xbb\xbf[1]",
      // nesting deeper than simdjson's limit
      std::string(2000, '[') + std::string(2000, ']'),
  };
  for (const auto& text : cases) expect_as_nlohmann(text);
}

}  // namespace
