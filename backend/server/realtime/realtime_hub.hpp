#pragma once
// Carries the database's realtime messages to the connected sockets.
#include "auth/jwt.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct pg_conn;

namespace korvane {

// Something that can carry a broadcast to one client (a realtime socket).
class RealtimeSink {
 public:
  virtual ~RealtimeSink() = default;
  virtual void broadcast(const std::string& topic, const std::string& event, const nlohmann::json& payload) = 0;
};

// Fans the database's broadcasts out to the connected sockets. The database announces each message of
// realtime.messages with NOTIFY on "realtime_messages" (payload: the message id) once its transaction commits.
class RealtimeHub {
 public:
  RealtimeHub(std::string conninfo, const JwtSigner& signer);
  ~RealtimeHub();
  RealtimeHub(const RealtimeHub&) = delete;
  RealtimeHub& operator=(const RealtimeHub&) = delete;

  void add(const std::shared_ptr<RealtimeSink>& sink);
  void publish(const std::string& topic, const std::string& event, const nlohmann::json& payload);
  const JwtSigner& signer() const { return signer_; }

 private:
  void listen_loop();
  // Publishes the messages after `last_id` (and moves it on); with no id yet it only learns the newest one.
  std::set<long long> replay_since(pg_conn* conn, long long& last_id);

  std::string conninfo_;
  const JwtSigner& signer_;
  std::mutex mutex_;
  std::vector<std::weak_ptr<RealtimeSink>> sinks_;
  std::atomic<bool> running_{true};
  std::thread listener_;
};

}  // namespace korvane
