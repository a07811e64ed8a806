#pragma once
// One realtime socket's channels: joins, token refreshes and broadcasts.
#include "auth/jwt.hpp"
#include "realtime/realtime_frame.hpp"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The Phoenix channel protocol of one realtime socket, without the transport: text frames in, text frames out.
// Private channels are "realtime:user:<id>" and only the user whose token names that id may join them.
class RealtimeSession {
 public:
  using Clock = std::function<long long()>;  // Unix seconds

  RealtimeSession(const JwtSigner& signer, RealtimeVsn vsn, std::string connect_token, Clock clock);

  // The frames to send back for one frame the client sent.
  std::vector<std::string> receive(std::string_view text);
  // The frames to send for a broadcast on `topic` (without the "realtime:" prefix), none when not joined there.
  std::vector<std::string> broadcast(const std::string& topic, const std::string& event, const nlohmann::json& payload);

  bool joined(const std::string& topic) const { return channels_.count(topic) > 0; }
  bool on_any_channel() const { return !channels_.empty(); }
  // Only a signed-in user's token opens a private channel.
  bool on_private_channel() const {
    for (const auto& [topic, channel] : channels_) {
      if (channel.is_private) return true;
    }
    return false;
  }

 private:
  struct Channel {
    std::optional<std::string> join_ref;
    bool is_private = false;
    long long expires_at = 0;  // 0: no expiry
  };
  struct Grant {
    bool ok = false;
    std::string reason;
    bool expired = false;
    long long expires_at = 0;
  };

  Grant authorize(const std::string& topic, bool is_private, const std::string& token) const;
  std::vector<std::string> join(const RealtimeFrame& frame);
  std::vector<std::string> refresh_token(const RealtimeFrame& frame);
  std::string reply(const RealtimeFrame& to, const std::string& status, nlohmann::json response) const;
  // phx_close ends a channel for good; phx_error makes the client rejoin (with its newest token).
  std::string close_frame(const std::string& topic, const Channel& channel, const char* event = "phx_close") const;
  std::string system_error(const std::string& topic, const std::string& message) const;

  const JwtSigner& signer_;
  RealtimeVsn vsn_;
  std::string connect_token_;
  Clock clock_;
  std::map<std::string, Channel> channels_;
};

}  // namespace korvane
