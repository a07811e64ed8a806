#pragma once
// Parsing the PostgREST query syntax (select, filters, order, limits) into a query to build.
#include "http/query_string.hpp"
#include "rest/rest_error.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvane::rest {

struct OrderTerm {
  std::string column;
  bool descending = false;
  std::optional<bool> nulls_first;
};

// Embedding multiplies the rows one read touches: a relation may hold embeds three levels deep, and a
// request names a bounded number of them.
constexpr int kMaxEmbedDepth = 3;
constexpr std::size_t kMaxEmbeds = 16;

// One entry of `select=`: a column, `*`, or an embedded relation with its own list.
struct SelectItem {
  enum class Kind { star, column, embed } kind = Kind::column;
  std::string name;   // column or relation name
  std::string alias;  // output key; empty means the name
  bool inner = false;
  std::vector<SelectItem> children;
  // Modifiers given as `<relation>.order` / `.limit` / `.offset`.
  std::vector<OrderTerm> order;
  std::optional<long long> limit;
  std::optional<long long> offset;
};

enum class FilterOp { eq, neq, gt, gte, lt, lte, is, in, like, ilike };

struct Filter {
  std::string column;
  FilterOp op = FilterOp::eq;
  bool negated = false;
  std::string value;                // every operator but `in`
  std::vector<std::string> values;  // `in`
};

struct RestQuery {
  std::vector<SelectItem> select;  // empty: `*`
  bool select_given = false;
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
  std::optional<long long> limit;
  std::optional<long long> offset;
  std::vector<std::string> columns;
  std::vector<std::string> on_conflict;
};

using ParseResult = std::variant<RestQuery, RestError>;

ParseResult parse_rest_query(const QueryParams& params);

// Pieces, exposed for their own tests.
std::variant<std::vector<SelectItem>, RestError> parse_select(std::string_view text);
std::variant<Filter, RestError> parse_filter(std::string column, std::string_view text);
std::variant<std::vector<OrderTerm>, RestError> parse_order(std::string_view text);
std::variant<std::vector<std::string>, RestError> parse_column_list(std::string_view text);

}  // namespace korvane::rest
