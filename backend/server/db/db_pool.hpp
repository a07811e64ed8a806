#pragma once
// Database access for requests: pooled connections, each caller's share of them and the per-request transaction.
#include "db/connection_shares.hpp"
#include "db/schema_cache.hpp"
#include "rest/sql_builder.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace korvane {

class PgResult {
 public:
  PgResult() = default;
  explicit PgResult(pg_result* r) : r_(r) {}
  PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
  PgResult& operator=(PgResult&& o) noexcept;
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;
  ~PgResult();
  bool ok() const;  // command or tuples
  pg_result* get() const { return r_; }
  int rows() const;
  bool is_null(int row, int col) const;
  std::string value(int row, int col) const;

 private:
  pg_result* r_ = nullptr;
};

PgResult exec_params(pg_conn* conn, const std::string& text, const std::vector<std::optional<std::string>>& params);
PgResult exec_simple(pg_conn* conn, const std::string& text);

// A request that got no connection: its caller or the pool had too many waiting, it waited too long, or its client
// went away while it waited.
class PoolWaitEnded : public std::runtime_error {
 public:
  explicit PoolWaitEnded(ConnectionShares::Turn turn);
  ConnectionShares::Turn turn() const { return turn_; }

 private:
  ConnectionShares::Turn turn_;
};

// The transport serves one request per thread; while one of these lives, a wait for a connection on this thread
// reports to and asks `watch`.
class PoolWaitScope {
 public:
  explicit PoolWaitScope(WaitWatch watch);
  ~PoolWaitScope();
  PoolWaitScope(const PoolWaitScope&) = delete;
  PoolWaitScope& operator=(const PoolWaitScope&) = delete;
  static const WaitWatch& current();

 private:
  WaitWatch watch_;
  const WaitWatch* outer_;
};

// A fixed set of connections handed out one request at a time, each caller within its share.
class DbPool {
 public:
  DbPool(std::string conninfo, std::size_t size, WaitBounds bounds = {});
  ~DbPool();

  class Lease {
   public:
    Lease(DbPool& pool, pg_conn* conn, std::string caller)
        : pool_(&pool), conn_(conn), caller_(std::move(caller)), taken_(ConnectionShares::Clock::now()) {}
    Lease(Lease&& o) noexcept : pool_(o.pool_), conn_(o.conn_), caller_(std::move(o.caller_)), taken_(o.taken_) {
      o.conn_ = nullptr;
    }
    Lease(const Lease&) = delete;
    ~Lease();
    pg_conn* get() const { return conn_; }

   private:
    DbPool* pool_;
    pg_conn* conn_;
    std::string caller_;
    ConnectionShares::Clock::time_point taken_;
  };

  // `caller` names whose share the connection counts against; "" (the gateway's own work) is not limited.
  // Throws PoolWaitEnded when no connection is handed over.
  Lease acquire(const std::string& caller = {});
  // Requests waiting for a connection.
  std::size_t waiting() const { return shares_.waiting(); }
  std::shared_ptr<const SchemaCache> schema();
  // For a name the cached schema does not know: the catalog is read again, on `caller`'s share, only when the
  // schema changed since it was last read, and by one request at a time; the others take what it read.
  std::shared_ptr<const SchemaCache> schema_knowing_more(const std::string& caller);

 private:
  void release(pg_conn* conn, const std::string& caller, ConnectionShares::Clock::duration held_for);
  pg_conn* connect();

  std::string conninfo_;
  ConnectionShares shares_;
  std::mutex mutex_;
  std::vector<pg_conn*> idle_;
  std::shared_ptr<const SchemaCache> schema_;
  std::mutex schema_mutex_;
  std::mutex reload_mutex_;  // held by the one request reading the catalog
  long long loaded_version_ = -1;  // the schema's version when the cache was read
};

// The per-request transaction: role, JWT claims and a statement timeout other than the connection's are local
// to it. Given the token's session, the same round trip also checks, before the role changes, that the sign-in
// has not ended.
class RequestTransaction {
 public:
  RequestTransaction(pg_conn* conn, const std::string& role, const std::string& claims_json, const std::string& sub,
                     const std::string& session_id = {}, int statement_timeout_ms = 0);
  ~RequestTransaction();
  bool started() const { return started_; }
  bool session_ended() const { return session_ended_; }
  const PgResult& start_result() const { return start_result_; }
  PgResult run(const sql::Statement& statement);
  enum class Streamed { all, stopped, failed };
  // Hands over the rows of `statement` one at a time as they arrive, so none waits in memory for the rest.
  // When `row` answers false the statement is cancelled and what is left of it dropped; on `failed`,
  // `failure` holds the error.
  Streamed stream(const sql::Statement& statement, const std::function<bool(const PgResult& row)>& row,
                  PgResult& failure);
  PgResult commit();
  void rollback();

 private:
  pg_conn* conn_;
  bool started_ = false;
  bool open_ = false;
  bool session_ended_ = false;
  PgResult start_result_;
};

}  // namespace korvane
