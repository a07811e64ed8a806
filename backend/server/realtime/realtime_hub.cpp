// The listener keeps its own connection; after a reconnect it replays by message id, so no committed message is lost.
#include "realtime/realtime_hub.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>

namespace korvane {
namespace {

// libpq returns a connection object even when connecting failed, and that object must be finished
// too.
struct ConnCloser {
  void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnCloser>;

// Reads one announced message; false when it is gone (already pruned) or unreadable.
bool read_message(PGconn* conn, const char* id, std::string& topic, std::string& event, nlohmann::json& payload) {
  const char* params[] = {id};
  PGresult* r = PQexecParams(conn, "SELECT topic, event, payload::text FROM realtime.messages WHERE id = $1::bigint",
                             1, nullptr, params, nullptr, nullptr, 0);
  bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
  if (ok) {
    topic = PQgetvalue(r, 0, 0);
    event = PQgetvalue(r, 0, 1);
    // Exceptions are turned off, so malformed JSON comes back as a discarded value and is reported
    // as false instead of ending the listener thread.
    payload = nlohmann::json::parse(PQgetvalue(r, 0, 2), nullptr, false);
    ok = !payload.is_discarded();
  } else if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    std::cerr << "[realtime] could not read message " << id << ": " << PQresultErrorMessage(r);
  }
  // Runs after the texts have been copied out, since PQgetvalue points into the result.
  PQclear(r);
  return ok;
}

}  // namespace

RealtimeHub::RealtimeHub(std::string conninfo, const JwtSigner& signer)
    : conninfo_(std::move(conninfo)), signer_(signer) {
  // The thread starts in the body, once the members it uses are constructed. With an empty
  // conninfo there is no listener, and publish reaches only sinks in this process.
  if (!conninfo_.empty()) listener_ = std::thread([this] { listen_loop(); });
}

RealtimeHub::~RealtimeHub() {
  // The flag must be cleared before joining. An idle listener notices it within its 250 ms poll
  // timeout.
  running_ = false;
  if (listener_.joinable()) listener_.join();
}

void RealtimeHub::add(const std::shared_ptr<RealtimeSink>& sink) {
  std::lock_guard lock(mutex_);
  // The hub holds weak references, so sinks that have gone away are cleared out here and need no
  // removal call.
  std::erase_if(sinks_, [](const auto& w) { return w.expired(); });
  sinks_.push_back(sink);
}

void RealtimeHub::publish(const std::string& topic, const std::string& event, const nlohmann::json& payload) {
  // Strong references are collected under the lock and used after it is released. A slow broadcast
  // therefore does not block add, and a sink cannot be destroyed halfway through its call.
  std::vector<std::shared_ptr<RealtimeSink>> live;
  {
    std::lock_guard lock(mutex_);
    for (const auto& w : sinks_) {
      if (auto s = w.lock()) live.push_back(std::move(s));
    }
  }
  for (const auto& s : live) s->broadcast(topic, event, payload);
}

// Publishes the rows after last_id and returns their ids, so the caller can skip their
// announcements. With last_id 41 and rows 42 and 43 it returns both and leaves last_id at 43. A
// negative last_id takes only the highest id, or 0 for an empty table, and publishes nothing. A
// failed query leaves last_id unchanged.
std::set<long long> RealtimeHub::replay_since(pg_conn* conn, long long& last_id) {
  std::set<long long> published;
  std::string since = std::to_string(last_id);
  const char* params[] = {since.c_str()};
  // The first connection only learns where the table stands; there is nobody to replay to yet.
  const char* text = last_id < 0 ? "SELECT coalesce(max(id), 0), '', '', '{}' FROM realtime.messages"
                                 : "SELECT id, topic, event, payload::text FROM realtime.messages WHERE id > $1::bigint ORDER BY id";
  PGresult* r = PQexecParams(conn, text, last_id < 0 ? 0 : 1, nullptr, last_id < 0 ? nullptr : params, nullptr, nullptr, 0);
  if (PQresultStatus(r) == PGRES_TUPLES_OK) {
    for (int i = 0; i < PQntuples(r); ++i) {
      long long id = std::atoll(PQgetvalue(r, i, 0));
      if (last_id >= 0) {
        auto payload = nlohmann::json::parse(PQgetvalue(r, i, 3), nullptr, false);
        if (!payload.is_discarded()) publish(PQgetvalue(r, i, 1), PQgetvalue(r, i, 2), payload);
        // Recorded even when the payload could not be parsed, so a later announcement of the same
        // row is skipped as well.
        published.insert(id);
      }
      last_id = std::max(last_id, id);
    }
  } else {
    std::cerr << "[realtime] could not read missed messages: " << PQresultErrorMessage(r);
  }
  PQclear(r);
  return published;
}

void RealtimeHub::listen_loop() {
  bool reported = false;
  // Stays outside the reconnect loop, so each new connection knows where the previous one stopped;
  // -1 means no position has been read yet.
  long long last_id = -1;
  while (running_) {
    Conn conn(PQconnectdb(conninfo_.c_str()));
    PQsetNoticeProcessor(conn.get(), [](void*, const char*) {}, nullptr);
    // LISTEN has to come before the replay query. A message committed between the two is then both
    // replayed and announced, and the duplicate is dropped; in the reverse order it could appear
    // in neither.
    PGresult* listen = PQstatus(conn.get()) == CONNECTION_OK ? PQexec(conn.get(), "LISTEN realtime_messages") : nullptr;
    bool ok = listen && PQresultStatus(listen) == PGRES_COMMAND_OK;
    if (listen) PQclear(listen);
    if (!ok) {
      // Logged once per outage; the flag also triggers the recovery message.
      if (!reported) std::cerr << "[realtime] cannot listen for broadcasts: " << PQerrorMessage(conn.get());
      reported = true;
      // One second between attempts, split into short steps so shutdown does not have to wait for
      // the whole pause.
      for (int i = 0; i < 10 && running_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (reported) std::cout << "[realtime] listening for broadcasts again" << std::endl;
    reported = false;
    // Messages committed while this connection was down are still in the table: deliver them now.
    auto replayed = replay_since(conn.get(), last_id);
    while (running_) {
      pollfd fd{PQsocket(conn.get()), POLLIN, 0};
      int ready = poll(&fd, 1, 250);
      if (ready < 0) break;
      if (ready == 0) continue;
      // PQnotifies only returns what has already been read from the socket, so input is consumed
      // first. Failure here means the connection is unusable and leads to a reconnect.
      if (!PQconsumeInput(conn.get())) break;
      // Drains the queue completely, because poll does not signal again for notifications already
      // buffered, including those that arrive during read_message's query.
      while (PGnotify* n = PQnotifies(conn.get())) {
        std::string topic, event;
        nlohmann::json payload;
        // The notification carries only the message id as text; the content is read from the
        // table.
        long long id = std::atoll(n->extra);
        // A message both replayed and announced to the new connection goes out once.
        if (replayed.erase(id) == 0 && read_message(conn.get(), n->extra, topic, event, payload)) {
          publish(topic, event, payload);
        }
        // Advances for skipped and unreadable messages too, so a later replay starts after them.
        // Taking the maximum keeps an older id from moving the position back.
        last_id = std::max(last_id, id);
        // The notification belongs to the caller and is freed last, because read_message still
        // uses its text.
        PQfreemem(n);
      }
      // The query in read_message may have revealed a broken connection that poll did not report.
      if (PQstatus(conn.get()) != CONNECTION_OK) break;
    }
    if (running_) std::cerr << "[realtime] lost the database connection; reconnecting\n";
  }
}

}  // namespace korvane
