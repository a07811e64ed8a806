/*
 * Turns request texts into SQL statements against a small schema made by hand, and inspects the
 * statement text and its bound parameters without a database. The usual path is fixture() for the
 * schema, query() for the parsed request, one of the build functions, and ok() to unwrap the
 * result or record the error. Values from a request are expected among the parameters, while names
 * may enter the text only if the schema knows them. The text is compared by fragments, so renaming
 * an alias such as _t0 or changing the spacing breaks tests even when the SQL means the same.
 */
#include "rest/sql_builder.hpp"

#include <gtest/gtest.h>

namespace korvane::sql {
namespace {

// Two foreign keys form a chain: routine_days points to routines, and routines points to gyms.
// Seen from routines, one embed is therefore to-many and the other to-one, while gyms and
// routine_days have no direct link.
SchemaCache fixture() {
  SchemaCache s;
  auto table = [&](std::string name, std::vector<std::string> cols) {
    Table t;
    t.name = name;
    for (auto& c : cols) t.columns.push_back({c, "text", std::nullopt});
    // Every table shares the key id, which upserts fall back on when the request names no
    // on_conflict columns.
    t.primary_key = {"id"};
    s.tables[name] = t;
  };
  table("routines", {"id", "gym_id", "name"});
  table("routine_days", {"id", "routine_id", "order"});
  table("gyms", {"id", "name"});
  s.foreign_keys.push_back({"routine_days_routine_id_fkey", "routine_days", {"routine_id"}, "routines", {"id"}});
  s.foreign_keys.push_back({"routines_gym_id_fkey", "routines", {"gym_id"}, "gyms", {"id"}});
  Function f;
  f.name = "create_gym";
  f.args = {{"p_name", "text"}, {"p_slug", "text"}};
  // One default for two arguments makes p_slug, the last one, optional and p_name required.
  f.defaults = 1;
  s.functions.emplace("create_gym", f);
  return s;
}

// Meant for texts that parse. A RestError makes std::get throw, which ends the test, so refusals
// by the parser are not tested through this helper.
rest::RestQuery query(const std::string& text) {
  auto params = parse_query_string(text);
  auto parsed = rest::parse_rest_query(*params);
  return std::get<rest::RestQuery>(parsed);
}

// Works for any of the builders' result types. On an error it records a failure and returns an
// empty value, so the test continues and later checks may fail as well.
template <class Built>
Built ok(const std::variant<Built, RestError>& r) {
  if (auto* err = std::get_if<RestError>(&r)) {
    ADD_FAILURE() << err->code << " " << err->message;
    return {};
  }
  return std::get<Built>(r);
}

TEST(SqlBuilder, EveryFilterValueIsBoundNeverPasted) {
  auto s = fixture();
  const std::string evil = "x'); DELETE FROM gyms; --";
  // The same hostile text goes through three operators. It is percent-encoded first because its
  // quotes and semicolon must arrive as data and not upset the parsing.
  auto st = ok(build_select(s, "routines",
                            query("name=eq." + percent_encode(evil) + "&id=in.(" + percent_encode(evil) + ",b)&gym_id=like.*" +
                                  percent_encode(evil))));
  EXPECT_EQ(st.text.find("DELETE"), std::string::npos) << st.text;
  // One value for eq, two for the in list and one for like make four, numbered in the order the
  // filters appear.
  ASSERT_EQ(st.params.size(), 4u);
  EXPECT_EQ(st.params[0], evil);
  EXPECT_EQ(st.params[1], evil);
  // The * wildcard of a like filter becomes SQL's %, and this happens in the bound value.
  EXPECT_EQ(st.params[3], "%" + evil);
  EXPECT_NE(st.text.find("\"name\" = $1"), std::string::npos);
  EXPECT_NE(st.text.find("IN ($2, $3)"), std::string::npos);
}

TEST(SqlBuilder, IdentifiersAreCheckedAgainstTheCatalogAndQuoted) {
  auto s = fixture();
  struct Case {
    std::string table, query, code;
  };
  // The code tells what was not found: PGRST204 a column, whether in select, a filter or order,
  // PGRST205 a table, and PGRST200 a relation. In the last case gyms reaches routine_days only
  // through routines, and an embed does not skip over a table in between.
  const Case cases[] = {
      {"routines", "select=id,secret", "PGRST204"},
      {"routines", "nope=eq.1", "PGRST204"},
      {"routines", "order=nope.asc", "PGRST204"},
      {"pg_authid", "", "PGRST205"},
      {"routines", "select=id,users(*)", "PGRST200"},
      {"gyms", "select=id,routine_days(*)", "PGRST200"},
  };
  for (const auto& c : cases) {
    auto r = build_select(s, c.table, query(c.query));
    ASSERT_TRUE(std::holds_alternative<RestError>(r)) << c.table << "?" << c.query;
    EXPECT_EQ(std::get<RestError>(r).code, c.code) << c.query;
  }
  // A quote inside an identifier is doubled, as SQL requires. Otherwise it would end the
  // identifier early.
  EXPECT_EQ(quote_identifier("we\"ird"), "\"we\"\"ird\"");
  // The column is named after a keyword, so the statement is valid only because the name is
  // quoted.
  auto st = ok(build_select(s, "routine_days", query("order=%22order%22.desc")));
  EXPECT_NE(st.text.find("ORDER BY _t0.\"order\" DESC"), std::string::npos) << st.text;
}

TEST(SqlBuilder, EmbedsFollowForeignKeysBothWaysAndRowsAreCapped) {
  auto s = fixture();
  // routine_days holds the key to routines, so its rows are gathered into an array with json_agg.
  // For gyms the key lies on the routines side, so there is one row and row_to_json is enough.
  auto st = ok(build_select(s, "routines", query("select=id,routine_days(*),gyms(name)&limit=5000")));
  EXPECT_NE(st.text.find("json_agg"), std::string::npos);
  EXPECT_NE(st.text.find(".\"routine_id\" = _t0.\"id\""), std::string::npos) << st.text;
  EXPECT_NE(st.text.find("row_to_json"), std::string::npos) << st.text;
  // The requested 5000 is lowered to 1000 and must not show up elsewhere in the text either.
  EXPECT_NE(st.text.find("LIMIT 1000) _i"), std::string::npos) << st.text;
  EXPECT_EQ(st.text.find("5000"), std::string::npos);
}

TEST(SqlBuilder, ToManyEmbedsInsideEmbedsTakeFewerRows) {
  auto s = fixture();
  // The first to-many level may take 1000 rows per parent and the one inside it 100, because the
  // counts multiply.
  auto st = ok(build_select(s, "gyms", query("select=id,routines(id,routine_days(*))")));
  EXPECT_NE(st.text.find("LIMIT 1000) _t"), std::string::npos) << st.text;
  EXPECT_NE(st.text.find("LIMIT 100) _t"), std::string::npos) << st.text;
  // A limit addressed to the inner embed by its dotted path cannot raise that cap.
  auto asked = ok(build_select(s, "gyms", query("select=id,routines(id,routine_days(*))&routines.routine_days.limit=5000")));
  EXPECT_EQ(asked.text.find("5000"), std::string::npos) << asked.text;
}

// The ceiling is the row limit times one plus the ceilings of the embeds below it. For limit 2
// with an embed of 10 holding another of 100, that is 2 * (1 + 10 * (1 + 100)) = 2022.
TEST(SqlBuilder, AReadsRowCeilingMultipliesDownTheEmbedsAndAddsUpSiblings) {
  std::string siblings = "id,gyms(";
  // Fifteen aliased embeds plus the surrounding gyms make 16, which the parser still accepts.
  // Seventeen would be refused before any cost is computed.
  for (int i = 0; i < 15; ++i) siblings += (i ? ",s" : "s") + std::to_string(i) + ":routines(id)";
  siblings += ")";
  const std::vector<std::pair<std::string, long long>> cases = {
      {"select=id", 1000},
      {"select=id&limit=20", 20},
      {"select=id,routine_days(id)&limit=10", 10 * (1 + 1000)},
      {"select=id,routine_days(id,routines(id))&routine_days.limit=10&limit=2", 2 * (1 + 10 * (1 + 100))},
      {"select=id,a:routine_days(id),b:routine_days(id)&limit=3", 3 * (1 + 1000 + 1000)},
      {"select=id,routine_days(id)&routine_days.limit=5&limit=10", 10 * (1 + 5)},
  };
  // No schema is passed in, so a to-one embed counts like a to-many one: routines inside
  // routine_days is taken as 100 rows, though the foreign key allows one.
  for (const auto& [text, rows] : cases) EXPECT_EQ(read_cost_ceiling(query(text)), rows) << text;
  EXPECT_GT(read_cost_ceiling(query("select=" + siblings)), kMaxReadRows);
}

TEST(SqlBuilder, TheReadCostProbeCountsEachEmbedPathWithTheReadsOwnFiltersUpToTheBudget) {
  auto s = fixture();
  // The last argument is the budget, here 500 rows.
  auto st = ok(build_read_cost(s, "routines", query("select=id,a:routine_days(id),gyms(id)&name=eq.x&limit=7"), 500));
  // The filter value is bound once, even though the statement joins several parts with UNION ALL.
  ASSERT_EQ(st.params.size(), 1u);
  EXPECT_EQ(st.params[0], "x");
  EXPECT_NE(st.text.find(" UNION ALL "), std::string::npos) << st.text;
  EXPECT_NE(st.text.find("LIMIT 7"), std::string::npos) << st.text;
  EXPECT_NE(st.text.find("LIMIT 1000) _t1 ON true"), std::string::npos) << st.text;  // to-many: its cap
  EXPECT_NE(st.text.find("LIMIT 1) _t2 ON true"), std::string::npos) << st.text;     // to-one
  // The count stops at 501, one past the budget. That is enough to tell that the read is too large
  // without counting the rest.
  EXPECT_NE(st.text.find("LIMIT 501) _c"), std::string::npos) << st.text;
}

TEST(SqlBuilder, UpsertBindsTheBodyAndUpdatesOnlyNamedColumns) {
  auto s = fixture();
  // The second row leaves out name on purpose, to reach the case where a key is missing.
  nlohmann::json rows = nlohmann::json::array({{{"id", "1"}, {"name", "a"}}, {{"id", "2"}}});
  auto st = ok(build_insert(s, "routines", query("columns=%22id%22,%22name%22"), rows, {true, Conflict::merge, std::nullopt}));
  // All rows travel as one JSON parameter, so the number of placeholders does not grow with the
  // number of rows.
  ASSERT_EQ(st.params.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(*st.params[0]), rows);
  // Of the two named columns, id is what the conflict is matched on, so only name is left to
  // update.
  EXPECT_NE(st.text.find("ON CONFLICT (\"id\") DO UPDATE SET \"name\" = EXCLUDED.\"name\""), std::string::npos)
      << st.text;
  EXPECT_EQ(st.text.find("\"gym_id\" = EXCLUDED"), std::string::npos);
  // A key a row leaves out keeps the stored value instead of becoming null.
  EXPECT_NE(st.text.find("CASE WHEN _j.v ? 'name' THEN _r.\"name\" WHEN _ex.\"id\" IS NOT NULL THEN _ex.\"name\" ELSE NULL END"),
            std::string::npos)
      << st.text;

  // A body key that is not a column of the table refuses the whole insert instead of being
  // dropped.
  auto bad = build_insert(s, "routines", query(""), nlohmann::json{{"id", "1"}, {"is_admin", true}}, {});
  ASSERT_TRUE(std::holds_alternative<RestError>(bad));
  EXPECT_EQ(std::get<RestError>(bad).code, "PGRST204");
}

TEST(SqlBuilder, InsertBindsTheRequestTextAsItCame) {
  auto s = fixture();
  // Digits beyond a double's precision must reach the database untouched.
  struct Case {
    const char* text;
    const char* bound;
  } cases[] = {
      {R"([{"id":"1","name":123456789012345678901234567890}])", R"([{"id":"1","name":123456789012345678901234567890}])"},
      {R"({"id":"1","name":0.1000000000000000055511151231257827})",
       R"([{"id":"1","name":0.1000000000000000055511151231257827}])"},
  };
  // The second case sends a single object, which is bound as an array of one. That way the
  // statement has to deal with one shape only.
  for (const auto& c : cases) {
    auto body = nlohmann::json::parse(c.text);
    // The parsed body and the original text are both handed over. Numbers such as these lose
    // digits once parsed into a double, so the text is what must be bound.
    auto st = ok(build_insert(s, "routines", query(""), body, {false, Conflict::none, std::string_view(c.text)}));
    ASSERT_EQ(st.params.size(), 1u) << c.text;
    EXPECT_EQ(*st.params[0], c.bound);
  }
}

TEST(SqlBuilder, UpdateAndDeleteKeepTheirFilters) {
  auto s = fixture();
  auto upd = ok(build_update(s, "routines", query("id=eq.7"), {{"name", "n"}}, {false, Conflict::none, std::nullopt}));
  // The body takes $1 in an update, which moves the filter to $2. A delete has no body, so its
  // filter starts at $1.
  EXPECT_NE(upd.text.find("WHERE _t0.\"id\" = $2"), std::string::npos) << upd.text;
  auto del = ok(build_delete(s, "routines", query("id=eq.7"), {}));
  EXPECT_NE(del.text.find("DELETE FROM \"public\".\"routines\" AS _t0 WHERE _t0.\"id\" = $1"), std::string::npos)
      << del.text;
}

TEST(SqlBuilder, AWriteNeverChangesTheKeyItsRowIsFoundBy) {
  auto s = fixture();
  // The second body repeats the id the filter already asks for. It is refused too: the presence of
  // the key decides, not whether its value would change.
  for (const nlohmann::json& body : {nlohmann::json{{"id", "8"}}, nlohmann::json{{"name", "n"}, {"id", "7"}}}) {
    auto refused = build_update(s, "routines", query("id=eq.7"), body, {});
    ASSERT_TRUE(std::holds_alternative<RestError>(refused)) << body.dump();
    // 42501 is PostgreSQL's code for insufficient privilege, which goes with the 403.
    EXPECT_EQ(std::get<RestError>(refused).code, "42501");
    EXPECT_EQ(std::get<RestError>(refused).status, 403);
  }
  // An upsert matched on other columns updates the row it finds, never its id.
  nlohmann::json rows = nlohmann::json::array({{{"id", "9"}, {"gym_id", "g"}, {"name", "a"}}});
  // Here id is an ordinary column of the row and not the conflict target, so it has to be kept out
  // of the SET list explicitly.
  auto st = ok(build_insert(s, "routines", query("on_conflict=gym_id"), rows, {false, Conflict::merge, std::nullopt}));
  EXPECT_NE(st.text.find("ON CONFLICT (\"gym_id\") DO UPDATE SET \"name\" = EXCLUDED.\"name\""), std::string::npos)
      << st.text;
  EXPECT_EQ(st.text.find("\"id\" = EXCLUDED"), std::string::npos) << st.text;
}

TEST(SqlBuilder, RpcMatchesArgumentNamesAndCastsToCatalogTypes) {
  auto s = fixture();
  // p_slug is left out and the call is still built, thanks to its default.
  auto r = build_rpc(s, "create_gym", {{"p_name", "x'; --"}});
  ASSERT_TRUE(std::holds_alternative<RpcStatement>(r));
  const auto& st = std::get<RpcStatement>(r).statement;
  // Passing by name with => lets an argument be omitted without shifting the others.
  EXPECT_NE(st.text.find("\"p_name\" => $1::text"), std::string::npos) << st.text;
  EXPECT_EQ(st.params[0], "x'; --");

  // The first call lacks the required p_name. The second has it but adds a name the function does
  // not declare.
  for (auto args : {nlohmann::json{{"p_slug", "s"}}, nlohmann::json{{"p_name", "n"}, {"p_evil", 1}}}) {
    auto refused = build_rpc(s, "create_gym", args);
    ASSERT_TRUE(std::holds_alternative<RestError>(refused));
    EXPECT_EQ(std::get<RestError>(refused).code, "PGRST202");
  }
  // A real PostgreSQL function is refused as well when the schema cache does not list it.
  EXPECT_TRUE(std::holds_alternative<RestError>(build_rpc(s, "pg_sleep", {{"seconds", 1}})));
}

}  // namespace
}  // namespace korvane::sql
