#pragma once
// A table read's rows taken from the database one at a time into its JSON answer.
#include "db/db_pool.hpp"
#include "rest/rest_error.hpp"
#include "rest/sql_builder.hpp"

#include <string>
#include <variant>

namespace korvane {

struct ReadAnswer {
  std::string json;  // the array, or with `single` the one row's object
  long long rows = 0;
};

// Runs `statement` in `tx`; past the answer's byte limit the read is cancelled and refused, so the gateway never
// holds more of it than the limit and one row.
std::variant<ReadAnswer, RestError> read_answer(RequestTransaction& tx, const sql::ReadStatement& statement,
                                                bool single, bool anonymous);

// The refusal of an answer larger than an answer may be.
RestError answer_too_large();

}  // namespace korvane
