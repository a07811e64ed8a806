// SQLSTATEs map to the HTTP statuses PostgREST gives them, since the client's error handling reads the status.
#include "rest/pg_error.hpp"

#include <libpq-fe.h>

namespace korvane {

// Copies the diagnostic fields of a failed result into an error answer and derives its status from
// the SQLSTATE. Exact codes are tested before two-character classes, so 25006 answers 405 although
// the rest of class 25 answers 500. Codes that match nothing end at 400.
int http_status_for_sqlstate(const std::string& code, bool anonymous) {
  auto starts = [&](const char* prefix) { return code.rfind(prefix, 0) == 0; };
  if (code == "42501") return anonymous ? 401 : 403;
  if (code == "23503" || code == "23505" || code == "23P01") return 409;
  if (code == "25006") return 405;
  if (code == "42883" || code == "42P01") return 404;
  if (starts("08") || starts("53")) return 503;
  if (starts("54")) return 413;
  if (starts("28") || starts("0L") || starts("0P")) return 403;
  if (starts("P0")) return 400;  // function refusals are the caller's to read
  if (starts("09") || starts("25") || starts("2D") || starts("38") || starts("39") || starts("3B") || starts("40") ||
      starts("55") || starts("57") || starts("58") || starts("F0") || starts("HV") || starts("XX") || code == "42P17") {
    return 500;
  }
  return 400;
}

RestError rest_error_from_result(const pg_result* result, bool anonymous) {
  // PQresultErrorField returns null for a field that is absent, and a std::string cannot be built
  // from null.
  auto field = [&](int which) {
    const char* v = PQresultErrorField(result, which);
    return v ? std::string(v) : std::string();
  };
  RestError err;
  err.code = field(PG_DIAG_SQLSTATE);
  // A failure without a SQLSTATE takes a class 08 code, so it answers 503 instead of the closing
  // 400.
  if (err.code.empty()) err.code = "08006";
  err.message = field(PG_DIAG_MESSAGE_PRIMARY);
  err.details = field(PG_DIAG_MESSAGE_DETAIL);
  err.hint = field(PG_DIAG_MESSAGE_HINT);
  err.status = http_status_for_sqlstate(err.code, anonymous);
  return err;
}

}  // namespace korvane
