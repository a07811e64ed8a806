/*
 * Blocking HTTP/1.1 over Boost.Beast, so the io_context is never run. serve_loopback binds the
 * port and gives each accepted socket to session on a detached thread; session reads one request
 * at a time, converts it with to_request, passes it to the router and writes the answer until the
 * connection ends. A realtime upgrade leaves that loop for good, taking the socket with it. The
 * threads share one Router by reference, so it must outlive them and accept concurrent calls.
 */
#include "http_server.hpp"

#include "realtime_socket.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <iostream>
#include <thread>

namespace korvane {
namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

HttpRequest to_request(const http::request<http::string_body>& req) {
  HttpRequest out;
  out.method = std::string(req.method_string());
  std::string target(req.target());
  auto q = target.find('?');
  out.path = target.substr(0, q);
  if (q != std::string::npos) out.query = target.substr(q + 1);
  for (const auto& field : req) {
    std::string name(field.name_string());
    // Lowercased names let lookups ignore case and bring repeated fields together: "Accept: a" and
    // "accept: b" end up as "a, b" under "accept".
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    auto& slot = out.headers[name];
    slot = slot.empty() ? std::string(field.value()) : slot + ", " + std::string(field.value());
  }
  out.body = req.body();
  return out;
}

void session(tcp::socket socket, Router& router) {
  beast::error_code ec;
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    // Both limits must be set before reading starts. Exceeding either makes the read fail, which
    // closes the connection without an answer.
    parser.body_limit(64 * 1024 * 1024);
    parser.header_limit(64 * 1024);
    http::read_header(socket, buffer, parser, ec);
    if (ec) break;
    // The client may hold its body back until this interim reply arrives, so it has to go out
    // between the header read and the body read.
    if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> go_on{http::status::continue_, parser.get().version()};
      http::write(socket, go_on, ec);
      if (ec) break;
    }
    http::read(socket, buffer, parser, ec);
    if (ec) break;
    const auto& req = parser.get();
    if (is_realtime_upgrade(req)) {
      serve_realtime_socket(std::move(socket), parser.release(), router.realtime());
      return;
    }
    HttpResponse answer = router.handle(to_request(req));
    if (answer.drop_connection) break;
    http::response<http::string_body> res{static_cast<http::status>(answer.status), req.version()};
    res.set(http::field::server, "korvane-backend");
    for (const auto& [name, value] : answer.headers) res.insert(name, value);
    res.keep_alive(req.keep_alive());
    res.body() = std::move(answer.body);
    // Needs the final body, because it derives Content-Length from it.
    res.prepare_payload();
    http::write(socket, res, ec);
    if (ec || !res.keep_alive()) break;
  }
  socket.shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace

int serve_loopback(Router& router, unsigned short port) {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
  acceptor.open(endpoint.protocol(), ec);
  // Must precede bind, so a restart can take the port while old connections linger in TIME_WAIT.
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::cerr << "[backend] cannot listen on 127.0.0.1:" << port << ": " << ec.message() << "\n";
    return 1;
  }
  std::cout << "[backend] listening on http://127.0.0.1:" << port << std::endl;
  for (;;) {
    tcp::socket socket(io);
    acceptor.accept(socket, ec);
    if (ec) continue;
    std::thread(session, std::move(socket), std::ref(router)).detach();
  }
}

}  // namespace korvane
