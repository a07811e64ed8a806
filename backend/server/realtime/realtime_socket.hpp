#pragma once
// The WebSocket transport of /realtime/v1/websocket.
#include "realtime/realtime_hub.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

namespace korvane {

bool is_realtime_upgrade(const boost::beast::http::request<boost::beast::http::string_body>& request);

// Takes over a connection whose request asked for the realtime WebSocket; returns when the socket closes.
void serve_realtime_socket(boost::asio::ip::tcp::socket socket,
                           boost::beast::http::request<boost::beast::http::string_body> request, RealtimeHub& hub);

}  // namespace korvane
