#pragma once
// The realtime socket's Phoenix channel frames, in both serializer versions.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The two Phoenix serializer versions the realtime client can ask for with `vsn`.
enum class RealtimeVsn { v1, v2 };

std::optional<RealtimeVsn> realtime_vsn_from_text(std::string_view vsn);

// One Phoenix channel message. Refs are the client's own texts; absent means JSON null.
struct RealtimeFrame {
  std::optional<std::string> join_ref;
  std::optional<std::string> ref;
  std::string topic;
  std::string event;
  nlohmann::json payload = nlohmann::json::object();
};

// v1: {"join_ref","ref","topic","event","payload"}; v2: [join_ref, ref, topic, event, payload].
std::optional<RealtimeFrame> decode_realtime_frame(std::string_view text, RealtimeVsn vsn);
std::string encode_realtime_frame(const RealtimeFrame& frame, RealtimeVsn vsn);

}  // namespace korvane
