// A broken connection is reset when it is next handed out; a transaction left open is rolled back when it goes.
#include "db/db_pool.hpp"

#include "db/statement_limits.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace korvane {
namespace {

// No single statement may hold a pooled connection for long, whatever a request asks for. Reads turn dates into
// JSON from their ISO text, so the text must be ISO.
void configure(pg_conn* conn) {
  // These settings belong to the server session, so they are sent again after a reset, which
  // starts a new one.
  exec_simple(conn, "SET TIME ZONE 'UTC'");
  exec_simple(conn, "SET DateStyle = 'ISO, MDY'");
  exec_simple(conn, "SET statement_timeout = " + std::to_string(kStatementTimeoutMs));
}

// Takes 36 characters, hex digits with dashes after the 8th, 12th, 16th and 20th digit. The texts
// are later cast to uuid in SQL, where a bad one would fail the whole opening batch.
bool uuid_shaped(const std::string& text) {
  if (text.size() != 36) return false;
  // The cast to unsigned char below is needed because isxdigit is undefined for negative values
  // other than EOF.
  for (std::size_t i = 0; i < text.size(); ++i) {
    bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  return true;
}

// The returned text already includes its quotes, so it goes into SQL as it is. Empty when libpq
// refuses it, as with text invalid in the connection's encoding.
std::optional<std::string> escape_literal(pg_conn* conn, const std::string& text) {
  char* quoted = PQescapeLiteral(conn, text.data(), text.size());
  if (!quoted) return std::nullopt;
  std::string out(quoted);
  PQfreemem(quoted);
  return out;
}

// Every result of a multi-statement text; empty when it could not be sent.
std::vector<PgResult> exec_batch(pg_conn* conn, const std::string& text) {
  // Results are read until libpq returns null; before that the connection accepts no other
  // command.
  std::vector<PgResult> results;
  if (!PQsendQuery(conn, text.c_str())) return results;
  while (pg_result* r = PQgetResult(conn)) results.emplace_back(r);
  return results;
}

}  // namespace

PgResult& PgResult::operator=(PgResult&& o) noexcept {
  // Without this test, assigning a result to itself would free it and keep the dangling pointer.
  if (this != &o) {
    if (r_) PQclear(r_);
    r_ = o.r_;
    o.r_ = nullptr;
  }
  return *this;
}

PgResult::~PgResult() {
  if (r_) PQclear(r_);
}

bool PgResult::ok() const {
  if (!r_) return false;
  auto s = PQresultStatus(r_);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

int PgResult::rows() const { return r_ ? PQntuples(r_) : 0; }
bool PgResult::is_null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
// An SQL NULL also reads as an empty string here; `is_null` tells the two apart.
std::string PgResult::value(int row, int col) const {
  return std::string(PQgetvalue(r_, row, col), static_cast<std::size_t>(PQgetlength(r_, row, col)));
}

// Values travel apart from the text, so they need no quoting, and an empty optional is sent as
// NULL. The pointers borrow from `params`, which outlives the call. Results come back as text.
PgResult exec_params(pg_conn* conn, const std::string& text, const std::vector<std::optional<std::string>>& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  return PgResult(PQexecParams(conn, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0));
}

PgResult exec_simple(pg_conn* conn, const std::string& text) { return PgResult(PQexec(conn, text.c_str())); }

namespace {

// The watch of the innermost scope on this thread, which lets `acquire` find it without it being
// passed through each call in between.
thread_local const WaitWatch* current_watch = nullptr;

// Raised by every change of the schema; -1 when it cannot be read, so the catalog is read instead.
long long schema_version(pg_conn* conn) {
  auto result = exec_simple(conn, "SELECT version FROM app_private.schema_version");
  if (!result.ok() || result.rows() != 1) return -1;
  return std::stoll(result.value(0, 0));
}

const char* turn_text(ConnectionShares::Turn turn) {
  switch (turn) {
    case ConnectionShares::Turn::caller_queue_full:
      return "too many of this caller's requests are waiting for the database";
    case ConnectionShares::Turn::queue_full:
      return "too many requests are waiting for the database";
    case ConnectionShares::Turn::timed_out:
      return "timed out waiting for a database connection";
    case ConnectionShares::Turn::abandoned:
      return "the client went away while its request waited";
    case ConnectionShares::Turn::granted:
      break;
  }
  return "no database connection";
}

}  // namespace

PoolWaitEnded::PoolWaitEnded(ConnectionShares::Turn turn) : std::runtime_error(turn_text(turn)), turn_(turn) {}

// Remembers the scope around it and puts it back on leaving, so scopes may nest. They have to end
// on the thread that began them, in reverse order.
PoolWaitScope::PoolWaitScope(WaitWatch watch) : watch_(std::move(watch)), outer_(current_watch) {
  current_watch = &watch_;
}

PoolWaitScope::~PoolWaitScope() { current_watch = outer_; }

const WaitWatch& PoolWaitScope::current() {
  static const WaitWatch none;
  return current_watch ? *current_watch : none;
}

// A pool of 16 gives each caller a share of 4 and keeps 4 in reserve; a pool of 3 gives a share of
// 1 and no reserve. The size has to be at least 1, since the first connection loads the schema.
DbPool::DbPool(std::string conninfo, std::size_t size, WaitBounds bounds)
    : conninfo_(std::move(conninfo)),
      shares_(size, std::max<std::size_t>(1, size / 4), size >= 4 ? size / 4 : 0, LongHolds{},
              ConnectionShares::Clock::now, bounds) {
  for (std::size_t i = 0; i < size; ++i) idle_.push_back(connect());
  loaded_version_ = schema_version(idle_.front());
  schema_ = load_schema_cache(idle_.front());
}

DbPool::~DbPool() {
  for (auto* c : idle_) PQfinish(c);
}

pg_conn* DbPool::connect() {
  pg_conn* conn = PQconnectdb(conninfo_.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish frees it.
    std::string message = PQerrorMessage(conn);
    PQfinish(conn);
    throw std::runtime_error("database connection failed: " + message);
  }
  configure(conn);
  return conn;
}

// The turn is won first and the connection picked afterwards: shares_ grants no more turns than
// there are connections, so idle_ has one for each turn granted. Throws PoolWaitEnded when the
// wait ends without a turn.
DbPool::Lease DbPool::acquire(const std::string& caller) {
  auto turn = shares_.take(caller, PoolWaitScope::current());
  if (turn != ConnectionShares::Turn::granted) throw PoolWaitEnded(turn);
  pg_conn* conn;
  {
    std::lock_guard lock(mutex_);
    conn = idle_.back();
    idle_.pop_back();
  }
  // PQstatus reports what libpq already knows and asks the server nothing. If the reset fails, the
  // lease still carries the connection and its statements report the error.
  if (PQstatus(conn) != CONNECTION_OK) {
    PQreset(conn);
    if (PQstatus(conn) == CONNECTION_OK) configure(conn);
  }
  return Lease(*this, conn, caller);
}

void DbPool::release(pg_conn* conn, const std::string& caller, ConnectionShares::Clock::duration held_for) {
  {
    // The connection goes back before its turn does; the other way round, a woken request could
    // find idle_ empty.
    std::lock_guard lock(mutex_);
    idle_.push_back(conn);
  }
  shares_.give_back(caller, held_for);
}

DbPool::Lease::~Lease() {
  if (conn_) pool_->release(conn_, caller_, ConnectionShares::Clock::now() - taken_);
}

std::shared_ptr<const SchemaCache> DbPool::schema() {
  std::lock_guard lock(schema_mutex_);
  return schema_;
}

// The first lease ends before the wait for reload_mutex_, so requests queueing for a reload hold
// no connection meanwhile. If two ask at version 8 while 7 is loaded, the first reads the catalog
// and the second finds 8 loaded and returns that. An unreadable version, -1, leads to a reload
// each time.
std::shared_ptr<const SchemaCache> DbPool::schema_knowing_more(const std::string& caller) {
  long long asked;
  {
    auto lease = acquire(caller);
    asked = schema_version(lease.get());
  }
  std::lock_guard reading(reload_mutex_);
  // Read by another request since: the catalog it read holds whatever this one would find.
  if (asked >= 0 && asked <= loaded_version_) return schema();
  auto lease = acquire(caller);
  // Read before the catalog: a change in between leaves the recorded version too low, which costs
  // one more reload, whereas the reverse order could miss the change.
  long long version = schema_version(lease.get());
  auto fresh = load_schema_cache(lease.get());
  loaded_version_ = version;
  // Taken just for the swap, so `schema` does not wait for the catalog to be read. Holders of the
  // old cache keep it through their shared_ptr.
  std::lock_guard lock(schema_mutex_);
  schema_ = std::move(fresh);
  return schema_;
}

// A failed start does not throw: it leaves started_ unset, with session_ended_ set for a missing
// session or start_result_ holding the server's error. An empty session_id skips the session
// check.
RequestTransaction::RequestTransaction(pg_conn* conn, const std::string& role, const std::string& claims_json,
                                       const std::string& sub, const std::string& session_id, int statement_timeout_ms)
    : conn_(conn) {
  bool check_session = !session_id.empty();
  if (check_session && !(uuid_shaped(session_id) && uuid_shaped(sub))) {
    session_ended_ = true;
    return;
  }
  // A text of several statements cannot carry parameters, so the values are quoted into it as
  // literals.
  auto role_lit = escape_literal(conn_, role), claims_lit = escape_literal(conn_, claims_json),
       sub_lit = escape_literal(conn_, sub), session_lit = escape_literal(conn_, session_id);
  if (!role_lit || !claims_lit || !sub_lit || !session_lit) return;
  // One round trip instead of three: BEGIN, the session check, then the role and claims.
  std::string text = "BEGIN;";
  // Runs before the role is changed, so the sessions table is read with the connection's own
  // rights and not those of the request's role.
  if (check_session) {
    text += " SELECT 1 FROM auth.sessions WHERE id = " + *session_lit + "::uuid AND user_id = " + *sub_lit + "::uuid;";
  }
  // The `true` makes each setting last until the transaction ends, so the next user of this pooled
  // connection does not inherit the role or claims.
  text += " SELECT set_config('role', " + *role_lit + ", true), set_config('request.jwt.claims', " + *claims_lit +
          ", true), set_config('request.jwt.claim.sub', " + *sub_lit + ", true), set_config('request.jwt.claim.role', " +
          *role_lit + ", true)";
  if (statement_timeout_ms > 0) text += ", set_config('statement_timeout', '" + std::to_string(statement_timeout_ms) + "', true)";
  auto results = exec_batch(conn_, text);
  if (results.empty()) return;
  // Noted before the other results are looked at, so the destructor rolls back even when a later
  // statement failed or the session is gone.
  open_ = results.front().ok();
  // One result per statement: BEGIN, the session check if there is one, and the settings.
  std::size_t expected = check_session ? 3 : 2;
  for (auto& r : results) {
    if (!r.ok()) {
      start_result_ = std::move(r);
      return;
    }
  }
  if (results.size() != expected) return;
  if (check_session && results[1].rows() != 1) {
    session_ended_ = true;
    return;
  }
  start_result_ = std::move(results.back());
  started_ = true;
}

RequestTransaction::~RequestTransaction() {
  if (open_) rollback();
}

PgResult RequestTransaction::run(const sql::Statement& statement) {
  return exec_params(conn_, statement.text, statement.params);
}

// Hands over rows as they arrive instead of gathering them all. A failure can come after `row` has
// already seen some, and with no rows it is not called at all. When `row` returns false the
// statement is cancelled and the outcome is `stopped`.
RequestTransaction::Streamed RequestTransaction::stream(const sql::Statement& statement,
                                                       const std::function<bool(const PgResult& row)>& row,
                                                       PgResult& failure) {
  std::vector<const char*> values;
  values.reserve(statement.params.size());
  for (const auto& p : statement.params) values.push_back(p ? p->c_str() : nullptr);
  if (!PQsendQueryParams(conn_, statement.text.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                         nullptr, 0)) {
    // An empty result made with an error status takes over the connection's current message, so
    // the caller reads this failure like any other.
    failure = PgResult(PQmakeEmptyPGresult(conn_, PGRES_FATAL_ERROR));
    return Streamed::failed;
  }
  // Has to come right after sending and before the first PQgetResult, or libpq gathers the whole
  // result.
  PQsetSingleRowMode(conn_);
  Streamed outcome = Streamed::all;
  while (pg_result* r = PQgetResult(conn_)) {
    PgResult result(r);
    // Reading on to the null result leaves the connection ready for the next command. The error a
    // cancelled statement usually ends with is dropped here, so the outcome stays `stopped`.
    if (outcome != Streamed::all) continue;  // dropping what a cancelled statement still sends
    auto status = PQresultStatus(r);
    if (status == PGRES_SINGLE_TUPLE) {
      if (row(result)) continue;
      outcome = Streamed::stopped;
      if (PGcancel* cancel = PQgetCancel(conn_)) {
        char why[256];
        PQcancel(cancel, why, sizeof why);
        PQfreeCancel(cancel);
      }
    } else if (status != PGRES_TUPLES_OK) {
      outcome = Streamed::failed;
      failure = std::move(result);
    }
  }
  return outcome;
}

PgResult RequestTransaction::commit() {
  // Cleared before sending, so the destructor adds no ROLLBACK even if COMMIT fails; the caller
  // learns of that from the result.
  open_ = false;
  return exec_simple(conn_, "COMMIT");
}

void RequestTransaction::rollback() {
  open_ = false;
  exec_simple(conn_, "ROLLBACK");
}

}  // namespace korvane
