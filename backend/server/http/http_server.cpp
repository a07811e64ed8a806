// The HTTP/1.1 transport: deadlines, connection cap and body limits around the router.
#include "http/http_server.hpp"

#include "http/body_limits.hpp"
#include "realtime/realtime_socket.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <list>
#include <mutex>
#include <thread>

namespace korvane {
namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

HttpRequest to_request(const http::request<http::string_body>& req, const std::string& remote) {
  HttpRequest out;
  out.method = std::string(req.method_string());
  std::string target(req.target());
  auto q = target.find('?');
  out.path = target.substr(0, q);
  if (q != std::string::npos) out.query = target.substr(q + 1);
  for (const auto& field : req) {
    std::string name(field.name_string());
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    auto& slot = out.headers[name];
    slot = slot.empty() ? std::string(field.value()) : slot + ", " + std::string(field.value());
  }
  out.body = req.body();
  out.remote = remote;
  return out;
}

bool header_safe(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c == '\r' || c == '\n' || c == 0; });
}

// Open connections, and which of them are only waiting for a request, oldest first. Connections that never
// sent a request go before kept-alive ones, so a flood of idle sockets does not cut off clients at work.
class ConnectionSlots {
 public:
  struct Slot {
    asio::io_context* io = nullptr;
    beast::tcp_stream* stream = nullptr;
    std::list<Slot*>::iterator idle_at;
    bool idle = false;
    bool served = false;  // has answered a request: a kept-alive client
  };

  explicit ConnectionSlots(std::size_t max) : max_(std::max<std::size_t>(max, 1)) {}

  // Room for one more: when full, the longest-idle connection is told to close. False when every one is busy.
  bool reserve() {
    std::lock_guard lock(mutex_);
    if (open_ < max_) {
      ++open_;
      return true;
    }
    auto& from = !fresh_.empty() ? fresh_ : kept_;
    if (from.empty()) return false;
    evict(from.front());
    ++open_;
    return true;
  }

  void release() {
    std::lock_guard lock(mutex_);
    --open_;
  }

  void set_idle(Slot& slot, bool idle) {
    std::lock_guard lock(mutex_);
    if (idle == slot.idle) return;
    auto& list = slot.served ? kept_ : fresh_;
    if (idle) slot.idle_at = list.insert(list.end(), &slot);
    else list.erase(slot.idle_at);
    slot.idle = idle;
  }

  void mark_served(Slot& slot) {
    std::lock_guard lock(mutex_);
    slot.served = true;
  }

 private:
  void evict(Slot* slot) {
    (slot->served ? kept_ : fresh_).erase(slot->idle_at);
    slot->idle = false;
    auto* stream = slot->stream;
    asio::post(*slot->io, [stream] { stream->cancel(); });
  }

  std::mutex mutex_;
  std::size_t max_;
  std::size_t open_ = 0;
  std::list<Slot*> fresh_;
  std::list<Slot*> kept_;
};

// Runs one asynchronous step on the connection's own io_context, so each step gets a deadline.
template <class Start>
beast::error_code run_step(asio::io_context& io, Start start) {
  beast::error_code result = asio::error::operation_aborted;
  start([&result](beast::error_code ec, std::size_t) { result = ec; });
  io.restart();
  io.run();
  return result;
}

class HttpConnection {
 public:
  HttpConnection(tcp::socket socket, Router& router, const ServeOptions& options, ConnectionSlots& slots)
      : stream_(io_), router_(router), options_(options), slots_(slots) {
    beast::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (!ec) remote_ = endpoint.address().to_string();
    auto protocol = socket.local_endpoint(ec).protocol();
    auto handle = socket.release(ec);
    if (!ec) stream_.socket().assign(protocol, handle, ec);
    slot_.io = &io_;
    slot_.stream = &stream_;
  }

  ~HttpConnection() {
    slots_.set_idle(slot_, false);
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  void serve() {
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(32 * 1024);
      // The parser compares a declared length with this as the headers end; each route's own limit follows.
      parser.body_limit(kLargestBodyLimit);
      stream_.expires_after(options_.header_timeout);
      slots_.set_idle(slot_, true);
      auto ec = run_step(io_, [&](auto done) { http::async_read_header(stream_, buffer_, parser, done); });
      slots_.set_idle(slot_, false);
      if (ec == http::error::body_limit) {
        answer_and_close(parser.get().version(), 413, R"({"message":"the request body is too large"})");
        return;
      }
      if (ec) return;

      auto& head = parser.get();
      HttpRequest preview = to_request(head, remote_);
      auto limit = request_body_limit(preview.path);
      if (parser.content_length() && *parser.content_length() > limit) {
        answer_and_close(head.version(), 413, R"({"message":"the request body is too large"})");
        return;
      }
      if (auto refusal = router_.screen(preview)) {
        write(*refusal, head.version(), false);
        linger_close();
        return;
      }
      if (beast::iequals(head[http::field::expect], "100-continue")) {
        http::response<http::empty_body> go_on{http::status::continue_, head.version()};
        stream_.expires_after(options_.transfer_timeout);
        if (run_step(io_, [&](auto done) { http::async_write(stream_, go_on, done); })) return;
      }
      parser.body_limit(limit);
      stream_.expires_after(options_.transfer_timeout);
      ec = run_step(io_, [&](auto done) { http::async_read(stream_, buffer_, parser, done); });
      if (ec == http::error::body_limit) {
        answer_and_close(head.version(), 413, R"({"message":"the request body is too large"})");
        return;
      }
      if (ec) return;

      const auto& req = parser.get();
      if (is_realtime_upgrade(req)) {
        stream_.expires_never();
        serve_realtime_socket(stream_.release_socket(), parser.release(), router_.realtime());
        return;
      }
      HttpResponse answer = router_.handle(to_request(req, remote_));
      if (answer.drop_connection) return;
      slots_.mark_served(slot_);
      if (!write(answer, req.version(), req.keep_alive())) return;
    }
  }

 private:
  bool write(const HttpResponse& answer, unsigned version, bool keep_alive) {
    http::response<http::string_body> res{static_cast<http::status>(answer.status), version};
    res.set(http::field::server, "korvane-backend");
    for (const auto& [name, value] : answer.headers) {
      // A value carrying a line break would write headers of its own: refuse the whole answer instead.
      if (!header_safe(name) || !header_safe(value)) {
        std::cerr << "[backend] refused to send a header with a line break (" << name << ")\n";
        return answer_and_close(version, 500, R"({"message":"the answer could not be built"})");
      }
      res.insert(name, value);
    }
    res.keep_alive(keep_alive);
    if (keep_alive) {
      res.set(http::field::keep_alive,
              "timeout=" + std::to_string(std::max<long long>(1, options_.header_timeout.count() / 1000)));
    }
    res.body() = answer.body;
    res.prepare_payload();
    stream_.expires_after(options_.transfer_timeout);
    auto ec = run_step(io_, [&](auto done) { http::async_write(stream_, res, done); });
    return !ec && keep_alive;
  }

  bool answer_and_close(unsigned version, int status, const std::string& body) {
    HttpResponse r;
    r.status = status;
    r.set("Content-Type", "application/json; charset=utf-8");
    r.body = body;
    write(r, version, false);
    linger_close();
    return false;
  }

  // Closing with an unread body in the socket would reset the connection and lose the answer just sent:
  // stop sending, then discard what the client still sends for a short while.
  void linger_close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(2));
    std::array<char, 16384> sink;
    std::size_t discarded = 0;
    while (discarded < (4u << 20)) {
      std::size_t got = 0;
      ec = run_step(io_, [&](auto done) {
        stream_.async_read_some(asio::buffer(sink), [&got, done](beast::error_code e, std::size_t n) mutable {
          got = n;
          done(e, n);
        });
      });
      if (ec) break;
      discarded += got;
    }
  }

  asio::io_context io_;  // first member: outlives the stream
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  Router& router_;
  const ServeOptions& options_;
  ConnectionSlots& slots_;
  ConnectionSlots::Slot slot_;
  std::string remote_;
};

void session(tcp::socket socket, Router& router, const ServeOptions& options, ConnectionSlots& slots) {
  try {
    HttpConnection connection(std::move(socket), router, options, slots);
    connection.serve();
  } catch (const std::exception& e) {
    std::cerr << "[backend] connection failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "[backend] connection failed\n";
  }
  slots.release();
}

}  // namespace

int serve_loopback(Router& router, const ServeOptions& options) {
  asio::io_context io;
  tcp::acceptor acceptor(io);
  beast::error_code ec;
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options.port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    std::cerr << "[backend] cannot listen on 127.0.0.1:" << options.port << ": " << ec.message() << "\n";
    return 1;
  }
  std::cout << "[backend] listening on http://127.0.0.1:" << options.port << std::endl;
  ConnectionSlots slots(options.max_connections);
  for (;;) {
    tcp::socket socket(io);
    acceptor.accept(socket, ec);
    if (ec) {
      // Out of descriptors or threads: back off instead of spinning on the same failure.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (!slots.reserve()) {
      socket.close(ec);
      continue;
    }
    try {
      std::thread(session, std::move(socket), std::ref(router), std::cref(options), std::ref(slots)).detach();
    } catch (const std::system_error& e) {
      std::cerr << "[backend] cannot start a connection thread: " << e.what() << "\n";
      slots.release();
    }
  }
}

}  // namespace korvane
