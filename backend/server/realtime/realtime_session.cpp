// The channel rules without a socket, so they can be checked frame by frame.
#include "realtime/realtime_session.hpp"

namespace korvane {
namespace {

// Answers one socket's client frames and turns broadcasts into frames for it, handing back encoded
// text for the caller to send. Client text enters through receive, which passes joins to join and
// new tokens to refresh_token; both ask authorize for a verdict and an expiry. They share
// channels_, keyed by the full topic with its prefix: a join fills it, broadcast reads it, and a
// refused token, a leave or a noticed expiry erases from it. Nothing here locks, so calls on one
// session must not overlap.
constexpr const char* kPrefix = "realtime:";
constexpr const char* kUserTopic = "realtime:user:";

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// A missing or non-numeric exp gives 0, which broadcast reads as no expiry. A fractional exp is
// cut to whole seconds: 1700.9 becomes 1700.
long long expiry_of(const nlohmann::json& claims) {
  auto it = claims.find("exp");
  return it != claims.end() && it->is_number() ? static_cast<long long>(it->get<double>()) : 0;
}

}  // namespace

RealtimeSession::RealtimeSession(const JwtSigner& signer, RealtimeVsn vsn, std::string connect_token, Clock clock)
    : signer_(signer), vsn_(vsn), connect_token_(std::move(connect_token)), clock_(std::move(clock)) {}

std::string RealtimeSession::reply(const RealtimeFrame& to, const std::string& status, nlohmann::json response) const {
  RealtimeFrame out;
  out.join_ref = to.join_ref;
  out.ref = to.ref;
  out.topic = to.topic;
  out.event = "phx_reply";
  out.payload = {{"status", status}, {"response", std::move(response)}};
  return encode_realtime_frame(out, vsn_);
}

// Both refs are the join's own, tying the frame to the join that opened the channel. The channel
// is taken by reference, so callers must build the frame before they erase the map entry.
std::string RealtimeSession::close_frame(const std::string& topic, const Channel& channel, const char* event) const {
  RealtimeFrame out;
  out.join_ref = channel.join_ref;
  out.ref = channel.join_ref;
  out.topic = topic;
  out.event = event;
  return encode_realtime_frame(out, vsn_);
}

// Needs the full topic: substr(9) cuts off the nine characters of "realtime:", so
// "realtime:user:7" is reported as "user:7".
std::string RealtimeSession::system_error(const std::string& topic, const std::string& message) const {
  RealtimeFrame out;
  out.topic = topic;
  out.event = "system";
  out.payload = {{"status", "error"}, {"extension", "system"}, {"message", message}, {"channel", topic.substr(9)}};
  return encode_realtime_frame(out, vsn_);
}

// Checks the token, then the role, then the owner of a private channel. A refusal leaves ok false
// with a reason; expired is set only for an outdated token, which lets refresh_token choose the
// closing event.
RealtimeSession::Grant RealtimeSession::authorize(const std::string& topic, bool is_private,
                                                  const std::string& token) const {
  Grant grant;
  auto verified = signer_.verify(token, clock_());
  if (!verified.claims) {
    grant.expired = verified.error == JwtError::expired;
    grant.reason = grant.expired ? "Token has expired" : "Invalid token";
    return grant;
  }
  const auto& claims = *verified.claims;
  auto role = string_claim(claims, "role");
  if (role != "anon" && role != "authenticated") {
    grant.reason = "Invalid token";
    return grant;
  }
  if (is_private) {
    auto sub = claims.contains("sub") && claims["sub"].is_string() ? claims["sub"].get<std::string>() : std::string();
    // The whole topic must match: with sub 7 only "realtime:user:7" passes, and a private join of
    // "realtime:room" is refused for everyone. The empty sub is tested apart because it would
    // otherwise match the bare "realtime:user:".
    if (role != "authenticated" || sub.empty() || topic != kUserTopic + sub) {
      grant.reason = "Unauthorized: You do not have permissions to read from this Channel topic: " + topic.substr(9);
      return grant;
    }
  }
  grant.ok = true;
  grant.expires_at = expiry_of(claims);
  return grant;
}

// Requests turned down for their payload return before channels_ is touched, so a channel already
// open on the topic survives them. A refused token removes it.
std::vector<std::string> RealtimeSession::join(const RealtimeFrame& frame) {
  if (!starts_with(frame.topic, kPrefix) || frame.topic.size() == 9) {
    return {reply(frame, "error", {{"reason", "Topic must start with \"realtime:\""}})};
  }
  const auto& payload = frame.payload;
  // The default applies only when config is absent; an explicit null is kept and then refused as
  // not an object.
  nlohmann::json config = payload.is_object() ? payload.value("config", nlohmann::json::object()) : nlohmann::json::object();
  if (!config.is_object()) return {reply(frame, "error", {{"reason", "config must be an object"}})};
  auto flag = config.find("private");
  if (flag != config.end() && !flag->is_boolean()) {
    return {reply(frame, "error", {{"reason", "config.private must be a boolean"}})};
  }
  // A user's own topic carries that user's notifications: it is private whatever the client asks for.
  bool is_private = (flag != config.end() && flag->get<bool>()) || starts_with(frame.topic, kUserTopic);
  auto changes = config.contains("postgres_changes") ? config["postgres_changes"] : nlohmann::json::array();
  if (changes.is_array() && !changes.empty()) {
    return {reply(frame, "error", {{"reason", "Database change subscriptions are not offered by this server"}})};
  }
  // A refresh does not replace the connect token, so a later join without access_token is judged
  // by the original one again.
  std::string token = connect_token_;
  if (payload.is_object() && payload.contains("access_token")) {
    if (!payload["access_token"].is_string()) return {reply(frame, "error", {{"reason", "access_token must be a string"}})};
    token = payload["access_token"].get<std::string>();
  }
  auto grant = authorize(frame.topic, is_private, token);
  if (!grant.ok) {
    channels_.erase(frame.topic);
    return {reply(frame, "error", {{"reason", grant.reason}})};
  }
  // A second join of the same topic replaces the first, as a Phoenix server does.
  channels_[frame.topic] = Channel{frame.join_ref, is_private, grant.expires_at};
  return {reply(frame, "ok", {{"postgres_changes", nlohmann::json::array()}})};
}

std::vector<std::string> RealtimeSession::refresh_token(const RealtimeFrame& frame) {
  auto it = channels_.find(frame.topic);
  if (it == channels_.end()) return {reply(frame, "error", {{"reason", "unmatched topic"}})};
  const auto& payload = frame.payload;
  // With no string token there is nothing to check: the client gets ok and the channel keeps its
  // old expiry.
  if (!payload.is_object() || !payload.contains("access_token") || !payload["access_token"].is_string()) {
    return {reply(frame, "ok", nlohmann::json::object())};
  }
  // The stored is_private holds the new token to the same ownership rule as the join, so another
  // user's token cannot keep a private channel open.
  auto grant = authorize(frame.topic, it->second.is_private, payload["access_token"].get<std::string>());
  if (!grant.ok) {
    // A channel whose new token is refused stops receiving; an expired one may rejoin with a fresh token.
    auto closed = close_frame(frame.topic, it->second, grant.expired ? "phx_error" : "phx_close");
    channels_.erase(it);
    return {system_error(frame.topic, grant.reason), closed};
  }
  it->second.expires_at = grant.expires_at;
  return {reply(frame, "ok", nlohmann::json::object())};
}

std::vector<std::string> RealtimeSession::receive(std::string_view text) {
  auto frame = decode_realtime_frame(text, vsn_);
  if (!frame) return {};
  if (frame->topic == "phoenix") {
    if (frame->event == "heartbeat") return {reply(*frame, "ok", nlohmann::json::object())};
    return {};
  }
  if (frame->event == "phx_join") return join(*frame);
  // Comes before the lookup below because refresh_token does its own and answers unmatched topics
  // itself.
  if (frame->event == "access_token") return refresh_token(*frame);
  auto it = channels_.find(frame->topic);
  if (it == channels_.end()) return {reply(*frame, "error", {{"reason", "unmatched topic"}})};
  if (frame->event == "phx_leave") {
    channels_.erase(it);
    return {reply(*frame, "ok", nlohmann::json::object())};
  }
  // Client broadcasts and presence are acknowledged but not relayed: this server only sends its own notifications.
  if (!frame->ref) return {};
  return {reply(*frame, "ok", nlohmann::json::object())};
}

std::vector<std::string> RealtimeSession::broadcast(const std::string& topic, const std::string& event,
                                                    const nlohmann::json& payload) {
  auto full = kPrefix + topic;
  auto it = channels_.find(full);
  if (it == channels_.end()) return {};
  // An open channel's expiry is noticed here, when a broadcast arrives, as the session runs no
  // timer. An exp equal to the clock is already past: 1000 still delivers at second 999 and closes
  // at 1000.
  if (it->second.expires_at != 0 && it->second.expires_at <= clock_()) {
    // The client rejoins with its refreshed token and catches up on what this message carried.
    auto errored = close_frame(full, it->second, "phx_error");
    channels_.erase(it);
    return {system_error(full, "Token has expired"), errored};
  }
  RealtimeFrame out;
  out.topic = full;
  out.event = "broadcast";
  out.payload = {{"type", "broadcast"}, {"event", event}, {"payload", payload}};
  return {encode_realtime_frame(out, vsn_)};
}

}  // namespace korvane
