// Frames are outside input: a ref may be a string, a number or null, and anything else refuses the frame.
#include "realtime/realtime_frame.hpp"

#include "http/request_json.hpp"

namespace korvane {
namespace {

// The outer optional says whether the ref is acceptable, the inner one whether it is present: null
// gives an empty inner value, while true or 1.5 gives an empty outer one. The integer 7 becomes
// "7" and is later written back as a string.
std::optional<std::optional<std::string>> read_ref(const nlohmann::json& value) {
  if (value.is_null()) return std::optional<std::string>();
  if (value.is_string()) return std::optional<std::string>(value.get<std::string>());
  if (value.is_number_integer()) return std::optional<std::string>(std::to_string(value.get<long long>()));
  return std::nullopt;
}

nlohmann::json write_ref(const std::optional<std::string>& ref) {
  return ref ? nlohmann::json(*ref) : nlohmann::json(nullptr);
}

}  // namespace

std::optional<RealtimeVsn> realtime_vsn_from_text(std::string_view vsn) {
  // Phoenix treats a missing vsn as the first serializer.
  if (vsn.empty() || vsn == "1.0.0") return RealtimeVsn::v1;
  if (vsn == "2.0.0") return RealtimeVsn::v2;
  return std::nullopt;
}

// Both layouts are first unpacked into the same five values, so the type checks below apply
// equally to either version.
std::optional<RealtimeFrame> decode_realtime_frame(std::string_view text, RealtimeVsn vsn) {
  auto json = parse_request_json(text);
  if (json.is_discarded()) return std::nullopt;
  nlohmann::json join_ref, ref, topic, event, payload;
  if (vsn == RealtimeVsn::v2) {
    if (!json.is_array() || json.size() != 5) return std::nullopt;
    join_ref = json[0];
    ref = json[1];
    topic = json[2];
    event = json[3];
    payload = json[4];
  } else {
    if (!json.is_object()) return std::nullopt;
    // Missing keys become null, which is a valid ref but not a valid topic or event, so a v1
    // object without a topic is refused further down.
    join_ref = json.value("join_ref", nlohmann::json(nullptr));
    ref = json.value("ref", nlohmann::json(nullptr));
    topic = json.value("topic", nlohmann::json(nullptr));
    event = json.value("event", nlohmann::json(nullptr));
    payload = json.value("payload", nlohmann::json::object());
  }
  auto jr = read_ref(join_ref);
  auto r = read_ref(ref);
  // The refs are tested here because they are dereferenced just below.
  if (!jr || !r || !topic.is_string() || !event.is_string()) return std::nullopt;
  RealtimeFrame frame;
  frame.join_ref = *jr;
  frame.ref = *r;
  frame.topic = topic.get<std::string>();
  frame.event = event.get<std::string>();
  // A null payload becomes an empty object, matching the v1 default for a missing key. Other JSON
  // types pass through unchanged.
  frame.payload = payload.is_null() ? nlohmann::json::object() : std::move(payload);
  return frame;
}

// Absent refs are written as explicit nulls, which keeps the five v2 positions fixed and the v1
// keys present.
std::string encode_realtime_frame(const RealtimeFrame& frame, RealtimeVsn vsn) {
  if (vsn == RealtimeVsn::v2) {
    return nlohmann::json::array({write_ref(frame.join_ref), write_ref(frame.ref), frame.topic, frame.event, frame.payload})
        .dump();
  }
  return nlohmann::json{{"join_ref", write_ref(frame.join_ref)},
                        {"ref", write_ref(frame.ref)},
                        {"topic", frame.topic},
                        {"event", frame.event},
                        {"payload", frame.payload}}
      .dump();
}

}  // namespace korvane
