// The gateway benchmark's baseline: the same upsert and paged read, straight over libpq.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// Times one bulk upsert, or repeated paged reads, of gym_class_templates over a single libpq
// connection and prints the seconds as JSON. After checking its arguments and connecting, main
// builds the text that opens a transaction with the user's role and claims, then sends each
// statement through run, which prints a failure to stderr. The upsert and each page must begin,
// query and commit in that order, since the role and claims last for one transaction.
std::string uuid(std::mt19937_64& rng) {
  const char* hex = "0123456789abcdef";
  std::string out;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) out.push_back('-');
    out.push_back(hex[rng() % 16]);
  }
  // Index 14 follows 8 digits, a dash, 4 digits and a dash: the digit where a UUID holds its
  // version.
  out[14] = '4';
  return out;
}

bool run(PGconn* conn, const std::string& sql, const char* p1 = nullptr) {
  const char* params[1] = {p1};
  // PQexecParams accepts a single statement, so the opening text, BEGIN plus a SELECT, has to go
  // through PQexec.
  PGresult* r = p1 ? PQexecParams(conn, sql.c_str(), 1, nullptr, params, nullptr, nullptr, 0) : PQexec(conn, sql.c_str());
  // PQexec returns the result of the last statement in its text, so the opening text ends in
  // PGRES_TUPLES_OK and COMMIT in PGRES_COMMAND_OK.
  bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
  PQclear(r);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "upsert" && argc == 6) || (mode == "read" && argc == 7))) {
    std::fprintf(stderr, "usage: %s upsert <conninfo> <gym id> <user id> <rows>\n"
                         "       %s read <conninfo> <gym id> <user id> <rows> <passes>\n", argv[0], argv[0]);
    return 2;
  }
  PGconn* conn = PQconnectdb(argv[2]);
  if (PQstatus(conn) != CONNECTION_OK) {
    std::fprintf(stderr, "%s", PQerrorMessage(conn));
    return 1;
  }
  std::string gym = argv[3], user = argv[4];
  int rows = std::atoi(argv[5]);
  std::string claims = "{\"sub\":\"" + user + "\",\"role\":\"authenticated\"}";
  std::string begin = "BEGIN; SELECT set_config('role','authenticated',true), set_config('request.jwt.claims','" + claims +
                      "',true), set_config('request.jwt.claim.sub','" + user + "',true)";
  using clock = std::chrono::steady_clock;
  auto seconds = [](clock::time_point from) { return std::chrono::duration<double>(clock::now() - from).count(); };

  if (mode == "upsert") {
    std::mt19937_64 rng(std::random_device{}());
    std::string body = "[";
    for (int i = 0; i < rows; ++i) {
      body += (i ? "," : "") + std::string("{\"id\":\"") + uuid(rng) + "\",\"gym_id\":\"" + gym +
              "\",\"name\":\"Direct " + std::to_string(i) +
              "\",\"day_of_week\":1,\"start_time\":\"08:00\",\"duration_min\":60,\"is_active\":true,\"class_type\":\"group\"}";
    }
    body += "]";
    const std::string cols = "\"id\",\"gym_id\",\"name\",\"day_of_week\",\"start_time\",\"duration_min\",\"is_active\",\"class_type\"";
    // The clock starts once the JSON is built, so generating rows and ids is not measured.
    auto t0 = clock::now();
    if (!run(conn, begin) ||
        !run(conn,
             "INSERT INTO public.gym_class_templates AS t (" + cols + ") SELECT " + cols +
                 " FROM json_populate_recordset(NULL::public.gym_class_templates, $1::json) ON CONFLICT (id) DO UPDATE SET "
                 "name = EXCLUDED.name, day_of_week = EXCLUDED.day_of_week",
             body.c_str()) ||
        !run(conn, "COMMIT")) {
      return 1;
    }
    std::printf("{\"seconds\":[%.6f]}\n", seconds(t0));
    PQfinish(conn);
    return 0;
  }

  // A first pass, untimed, warms this connection's caches as the gateway's warm-up pass does its pool's.
  const int passes = std::atoi(argv[6]);
  std::string out = "{\"seconds\":[";
  // The bound is inclusive because pass 0 is the warm-up: 5 passes run the loop 6 times and report
  // 5 figures.
  for (int pass = 0; pass <= passes; ++pass) {
    auto t0 = clock::now();
    // Each page is its own transaction: 2500 rows give offsets 0, 1000 and 2000.
    for (int offset = 0; offset < rows; offset += 1000) {
      if (!run(conn, begin) ||
          !run(conn, "SELECT coalesce(json_agg(s), '[]')::text FROM (SELECT * FROM public.gym_class_templates WHERE gym_id = '" +
                         gym + "' ORDER BY id LIMIT 1000 OFFSET " + std::to_string(offset) + ") s") ||
          !run(conn, "COMMIT")) {
        return 1;
      }
    }
    if (pass) out += (pass > 1 ? "," : "") + std::to_string(seconds(t0));
  }
  std::printf("%s]}\n", out.c_str());
  PQfinish(conn);
  return 0;
}
