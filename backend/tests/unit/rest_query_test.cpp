/*
 * Runs query strings through parse_query_string and then parse_rest_query, and checks the
 * structure or the error that comes out. The first step undoes the percent escapes, so the second
 * sees quotes, commas and parentheses as plain characters and has to honour the quoting itself.
 * Tests that expect a usable query go through parse(), which turns a refusal into a test failure.
 * Those that ask which alternative came back call both steps themselves.
 */
#include "rest/rest_query.hpp"

#include <gtest/gtest.h>

namespace korvane::rest {
namespace {

// A RestError is recorded with its message and an empty query is returned, so the calling test
// goes on. That is why callers assert sizes before they index.
RestQuery parse(const std::string& query) {
  auto params = parse_query_string(query);
  EXPECT_TRUE(params) << query;
  auto result = parse_rest_query(*params);
  if (auto* err = std::get_if<RestError>(&result)) {
    ADD_FAILURE() << query << ": " << err->message;
    return {};
  }
  return std::get<RestQuery>(result);
}

TEST(RestQuery, NestedSelectWithAliasesAndEmbeddedOrder) {
  // The order parameter is prefixed with the name of the embed it belongs to. It must end up in
  // that embed's own order list, with the decoded quotes around the column name removed.
  auto q = parse("select=id,label:name,routine_days(*,exercises(*,exercise_sets(*)))&routine_days.order=%22order%22.asc");
  ASSERT_EQ(q.select.size(), 3u);
  EXPECT_EQ(q.select[1].alias, "label");
  EXPECT_EQ(q.select[1].name, "name");
  const auto& days = q.select[2];
  EXPECT_EQ(days.kind, SelectItem::Kind::embed);
  ASSERT_EQ(days.children.size(), 2u);
  EXPECT_EQ(days.children[0].kind, SelectItem::Kind::star);
  EXPECT_EQ(days.children[1].name, "exercises");
  EXPECT_EQ(days.children[1].children[1].name, "exercise_sets");
  ASSERT_EQ(days.order.size(), 1u);
  EXPECT_EQ(days.order[0].column, "order");
}

TEST(RestQuery, FiltersOrderAndPaging) {
  // The third list item shows both layers of quoting: %22d%5C%22e%22 decodes to "d\"e" with its
  // quotes, and the list parser then reduces that to d"e. The comma inside "b,c" must not split
  // the item.
  auto q = parse(
      "gym_id=eq.g1&status=not.is.null&id=in.(a,%22b,c%22,%22d%5C%22e%22)&name=neq.x%2By&order=joined_at.desc.nullslast,"
      "id&limit=1000&offset=2000&columns=%22id%22,%22name%22&on_conflict=id");
  // Four parameters name columns. The order, limit, offset, columns and on_conflict parameters
  // must not be taken for filters.
  ASSERT_EQ(q.filters.size(), 4u);
  EXPECT_EQ(q.filters[0].op, FilterOp::eq);
  EXPECT_EQ(q.filters[0].value, "g1");
  EXPECT_TRUE(q.filters[1].negated);
  // The not. prefix is stored as a flag beside the operator, so not.is.null is still an is filter.
  EXPECT_EQ(q.filters[1].op, FilterOp::is);
  EXPECT_EQ(q.filters[2].values, (std::vector<std::string>{"a", "b,c", "d\"e"}));
  EXPECT_EQ(q.filters[3].value, "x+y");
  ASSERT_EQ(q.order.size(), 2u);
  EXPECT_TRUE(q.order[0].descending);
  EXPECT_EQ(q.order[0].nulls_first, false);
  EXPECT_EQ(q.limit, 1000);
  EXPECT_EQ(q.offset, 2000);
  EXPECT_EQ(q.columns, (std::vector<std::string>{"id", "name"}));
  EXPECT_EQ(q.on_conflict, (std::vector<std::string>{"id"}));
}

TEST(RestQuery, FilterValuesAreKeptAsDataEvenWhenTheyLookLikeSql) {
  auto q = parse("name=eq.x%27%3B%20drop%20table%20gyms%3B--&id=eq.1%20or%201%3D1");
  // An encoded semicolon or the word "or" inside a value must not split it or add a condition,
  // hence exactly two filters.
  ASSERT_EQ(q.filters.size(), 2u);
  EXPECT_EQ(q.filters[0].value, "x'; drop table gyms;--");
  EXPECT_EQ(q.filters[1].value, "1 or 1=1");
}

TEST(RestQuery, ThreeLevelsOfEmbeddingAreAccepted) {
  // routine_days, exercises and exercise_sets are the three levels. The refusal of a fourth is
  // among the malformed cases below.
  auto params = parse_query_string("select=name,routine_days(id,exercises(id,exercise_sets(id)))");
  ASSERT_TRUE(params);
  EXPECT_TRUE(std::holds_alternative<RestQuery>(parse_rest_query(*params)));
}

TEST(RestQuery, MalformedInputIsA400WithPgrst100) {
  const char* bad[] = {
      "select=id,",                 // dangling comma
      "select=routine_days(id",     // unclosed embed
      "select=id::text",            // casts
      "select=\"id",                // unterminated quote
      "select=a;b",                 // stray character
      "name=zz.x",                  // unknown operator
      "name=eq",                    // no operand
      "status=is.maybe",            // bad is
      "id=in.a,b",                  // in without parentheses
      "id=in.(%22a)",               // unterminated quote in list
      "order=name.sideways",        // bad direction
      "order=",                     // empty order
      "limit=-1",                   // negative
      "offset=ten",                 // not a number
      "name%3Bdrop=eq.1",           // column with punctuation
      "exercises.id=eq.1",          // embedded filter
      "x.order=id.asc",             // modifier for a relation not selected
      "columns=id,,name",           // empty column name
      "select=rel!fk_name(id)",     // unsupported hint
      "name=eq.a%00b",              // NUL would cut the bound value short
      "select=a(b(c(d(id))))",      // four levels of embedding: rows multiply with each level
      "select=a(*),b(*),c(*),d(*),e(*),f(*),g(*),h(*),i(*),j(*),k(*),l(*),m(*),n(*),o(*),p(*),q(*)",  // 17 embeds
  };
  for (const char* q : bad) {
    auto params = parse_query_string(q);
    // Every text here must pass the first step, so that the refusal checked next can come from
    // parse_rest_query alone.
    ASSERT_TRUE(params) << q;
    auto result = parse_rest_query(*params);
    ASSERT_TRUE(std::holds_alternative<RestError>(result)) << q;
    EXPECT_EQ(std::get<RestError>(result).status, 400) << q;
    EXPECT_EQ(std::get<RestError>(result).code, "PGRST100") << q;
  }
  // A broken percent escape already fails while the string is split, before there are any
  // parameters to judge.
  EXPECT_FALSE(parse_query_string("name=eq.%zz"));
}

}  // namespace
}  // namespace korvane::rest
