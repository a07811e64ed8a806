#pragma once
// Turns a parsed query into SQL checked against the schema catalog.
#include "rest/body_rows.hpp"
#include "rest/rest_error.hpp"
#include "rest/rest_query.hpp"
#include "db/schema_cache.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korvane::sql {

constexpr long long kMaxRows = 1000;
// A to-many embed inside another embed: rows per parent row at that depth.
constexpr long long kMaxNestedRows = 100;

// Rows one read may produce, counting every level of its embeds: more is refused before it runs, so a
// request within the other limits cannot hold a connection for long.
constexpr long long kMaxReadRows = 100'000;

// Bytes one answer may carry. A page of 1000 of the widest rows the app writes (notes of 5,000 characters,
// even of four-byte characters) is about 20 MB.
constexpr std::size_t kMaxAnswerBytes = 32u << 20;

// SQL text plus its parameters; every outside value travels as a parameter.
struct Statement {
  std::string text;
  std::vector<std::optional<std::string>> params;
};

// A statement answering one row: (json text of the rows, row count). Writes add the text's size after them and
// leave the text null when it would be larger than an answer may be.
using BuildResult = std::variant<Statement, RestError>;

// A read's rows, one column per key in select order, each in its text form or already JSON (embedded relations,
// and columns of types only to_json can write). With `embed_bytes`, a last column gives the size of the row's
// embedded relations, which are null when that size would not fit in an answer.
struct ReadStatement : Statement {
  std::vector<std::string> keys;
  bool embed_bytes = false;
  long long rows_at_most = 0;
};
using ReadResult = std::variant<ReadStatement, RestError>;

std::string quote_identifier(std::string_view name);
std::string quote_literal(std::string_view text);

ReadResult build_select(const SchemaCache& schema, std::string_view table, const rest::RestQuery& query);
BuildResult build_count(const SchemaCache& schema, std::string_view table, const rest::RestQuery& query);

// The most rows a read can produce by its row caps alone: top rows times each embed's rows, summed over siblings.
long long read_cost_ceiling(const rest::RestQuery& query);
// Counts, up to `budget` + 1, the rows the read would produce on the data the caller sees: (NULL, count).
BuildResult build_read_cost(const SchemaCache& schema, std::string_view table, const rest::RestQuery& query,
                            long long budget);

enum class Conflict { none, merge, ignore };

struct WriteOptions {
  bool return_rows = false;  // return=representation
  Conflict conflict = Conflict::none;
  // The text `body` was parsed from, bound as it came rather than encoded again.
  std::optional<std::string_view> body_text;
};

// `body` is an object or an array of objects, already parsed.
BuildResult build_insert(const SchemaCache& schema, std::string_view table, const rest::RestQuery& query,
                         const nlohmann::json& body, const WriteOptions& options);
// The same from the body's text (`options.body_text`) and what it holds.
BuildResult build_insert(const SchemaCache& schema, std::string_view table, const rest::RestQuery& query,
                         const BodyRows& rows, const WriteOptions& options);
BuildResult build_update(const SchemaCache& schema, std::string_view table, const rest::RestQuery& query,
                         const nlohmann::json& body, const WriteOptions& options);
BuildResult build_delete(const SchemaCache& schema, std::string_view table, const rest::RestQuery& query,
                         const WriteOptions& options);

struct RpcStatement {
  Statement statement;
  bool returns_void = false;
  bool returns_set = false;
};
std::variant<RpcStatement, RestError> build_rpc(const SchemaCache& schema, std::string_view function,
                                                const nlohmann::json& args);

}  // namespace korvane::sql
