// Rows arrive in single-row mode and are written out as JSON at once; only the answer so far stays in memory.
#include "rest/read_answer.hpp"

#include "rest/json_rows.hpp"
#include "rest/pg_error.hpp"

#include <libpq-fe.h>

#include <cstdlib>

namespace korvane {

// Streams a read's rows into a JsonRows buffer and turns the outcome into an answer or an error.
// The row callback settles the column kinds on the first row, checks the size and returns false to
// stop. The limit is judged before the stream's own outcome.
RestError answer_too_large() {
  return RestError{400, "54000",
                   "the answer would be larger than " + std::to_string(sql::kMaxAnswerBytes >> 20) + " MiB",
                   {}, "ask for fewer rows, columns or embedded relations per request"};
}

std::variant<ReadAnswer, RestError> read_answer(RequestTransaction& tx, const sql::ReadStatement& statement,
                                                bool single, bool anonymous) {
  const int columns = static_cast<int>(statement.keys.size());
  JsonRows answer(statement.keys, sql::kMaxAnswerBytes, statement.rows_at_most);
  std::vector<JsonKind> kinds;
  std::vector<std::optional<std::string_view>> values(statement.keys.size());
  bool too_large = false;
  PgResult failure;
  auto outcome = tx.stream(statement, [&](const PgResult& row) {
    pg_result* r = row.get();
    if (kinds.empty()) {
      for (int i = 0; i < columns; ++i) kinds.push_back(json_kind_for_type(PQftype(r, i)));
    }
    // With embed_bytes set, the column after the keyed ones holds a byte count: with three keys it
    // is index 3. It is tested before the row's values are added.
    if (statement.embed_bytes && answer.too_long_with(std::strtoull(PQgetvalue(r, 0, columns), nullptr, 10))) {
      too_large = true;
      return false;
    }
    for (int i = 0; i < columns; ++i) {
      // These views point into the row's result, so they hold only while that result lives.
      values[i] = PQgetisnull(r, 0, i) ? std::nullopt
                                       : std::optional<std::string_view>(std::string_view(
                                             PQgetvalue(r, 0, i), static_cast<std::size_t>(PQgetlength(r, 0, i))));
    }
    too_large = !answer.add(kinds, values);
    return !too_large;
  }, failure);
  if (too_large) return answer_too_large();
  if (outcome == RequestTransaction::Streamed::failed) return rest_error_from_result(failure.get(), anonymous);
  long long rows = answer.rows();
  // Zero or several rows stay an array even with `single`; the caller checks the count.
  return ReadAnswer{std::move(answer).finish(single && rows == 1), rows};
}

}  // namespace korvane
