// What an insert's statement learns of its body: read from the text, it must match the parsed document.
#include "http/request_json.hpp"
#include "rest/body_rows.hpp"

#include <gtest/gtest.h>

#include <map>

namespace korvane {
namespace {

// Each key with the number of rows carrying it, whatever order the keys came in.
std::map<std::string, std::size_t> carried(const BodyRows& rows) {
  std::map<std::string, std::size_t> out;
  // Index i in keys and in rows_with_key describes the same key.
  for (std::size_t i = 0; i < rows.keys.size(); ++i) out[rows.keys[i]] = rows.rows_with_key[i];
  return out;
}

// nested(3) gives "[[[]]]". The depth must be at least 1, as a negative repeat count would convert
// to a huge length.
std::string nested(int depth) { return "[" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "]"; }

TEST(BodyRows, ReadFromTheTextTheyAgreeWithTheParsedBody) {
  struct Case {
    std::string text;
    bool array;
    std::size_t count;
    bool all_objects;
    std::vector<std::string> keys;
  };
  // Only the keys of the outermost rows count: the first case expects "a" and "b", not the nested
  // "c" or "d". Rows that are not objects still add to the count but clear all_objects, which
  // stays true for an empty array.
  const Case cases[] = {
      {R"([{"a":1,"b":{"c":[1,{"d":2}]}},{"a":3}])", true, 2, true, {"a", "b"}},
      {R"({"b":{"c":1},"a":1})", false, 1, true, {"a", "b"}},
      {R"([{"a":1,"a":2},{"b":null}])", true, 2, true, {"a", "b"}},
      {R"([{"a":1},5,"x",null])", true, 4, false, {"a"}},
      {R"([[{"a":1}],{"b":1}])", true, 2, false, {"b"}},
      {"[]", true, 0, true, {}},
      {"\xEF\xBB\xBF[{\"a\":1}]", true, 1, true, {"a"}},
  };
  for (const auto& c : cases) {
    auto read = read_body_rows(c.text);
    auto parsed = body_rows(parse_request_json(c.text));
    // Each reading is held to the expected values, since comparing them only with each other would
    // miss a mistake they share.
    for (const auto& rows : {read, parsed}) {
      EXPECT_TRUE(rows.valid) << c.text;
      EXPECT_EQ(rows.array, c.array) << c.text;
      EXPECT_EQ(rows.count, c.count) << c.text;
      EXPECT_EQ(rows.all_objects, c.all_objects) << c.text;
      EXPECT_EQ(carried(rows).size(), c.keys.size()) << c.text;
      for (const auto& key : c.keys) EXPECT_EQ(carried(rows).count(key), 1u) << c.text << " " << key;
    }
    EXPECT_EQ(carried(read), carried(parsed)) << c.text;
  }
}

TEST(BodyRows, TellWhetherEveryRowCarriesEveryColumn) {
  // The repeated "name" must count once for its row, and a null value still counts as carried, so
  // both keys reach 3 of 3 rows.
  auto rows = read_body_rows(R"([{"id":1,"name":"a","name":"b"},{"id":2,"name":null},{"name":"c","id":3}])");
  EXPECT_TRUE(rows.every_row_has({"id", "name"}));
  EXPECT_FALSE(read_body_rows(R"([{"id":1,"name":"a"},{"id":2}])").every_row_has({"id", "name"}));
  EXPECT_FALSE(rows.every_row_has({"id", "note"}));
}

TEST(BodyRows, RefuseWhatIsNoObjectOrArrayOfJsonWithinTheDepthLimit) {
  for (std::string text : {std::string("\"x\""), std::string("5"), std::string("null"), std::string("[{\"a\":1}"),
                           std::string("[{\"a\":1},]"), nested(kMaxJsonDepth + 1), "[" + nested(75000) + "]"}) {
    // The message is cut to 40 characters because the deepest text is 150,002 long.
    EXPECT_FALSE(read_body_rows(text).valid) << text.substr(0, 40);
  }
  // Accepting exactly kMaxJsonDepth, with one level more refused above, pins the limit from both
  // sides.
  EXPECT_TRUE(read_body_rows(nested(kMaxJsonDepth)).valid);
}

}  // namespace
}  // namespace korvane
