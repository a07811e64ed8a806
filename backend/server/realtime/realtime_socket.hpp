#pragma once
// The WebSocket transport of /realtime/v1/websocket.
#include "http/connection_slots.hpp"
#include "realtime/realtime_hub.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <chrono>

namespace korvane {

bool is_realtime_upgrade(const boost::beast::http::request<boost::beast::http::string_body>& request);

struct RealtimeSocketLimits {
  std::chrono::milliseconds handshake_timeout;
  // Silent this long (no frame at all), or not taking what it is sent for this long: closed.
  std::chrono::milliseconds heartbeat_timeout;
};

// Takes over a connection whose request asked for the realtime WebSocket; returns when the socket closes, which
// is at once when its peer goes. Keeps `slot` told whether the socket is on a channel and when it was last heard.
void serve_realtime_socket(boost::asio::ip::tcp::socket socket,
                           boost::beast::http::request<boost::beast::http::string_body> request, RealtimeHub& hub,
                           const RealtimeSocketLimits& limits, ConnectionSlot& slot);

}  // namespace korvane
