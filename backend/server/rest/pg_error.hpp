#pragma once
// Turns a failed statement into the error answer PostgREST would give.
#include "rest/rest_error.hpp"

struct pg_result;

namespace korvane {

// The HTTP status PostgREST gives a SQLSTATE; `anonymous` turns 42501 into 401.
int http_status_for_sqlstate(const std::string& sqlstate, bool anonymous);
RestError rest_error_from_result(const pg_result* result, bool anonymous);

}  // namespace korvane
