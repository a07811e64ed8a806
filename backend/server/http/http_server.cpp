// The HTTP/1.1 transport: deadlines, connection cap and body limits around the router.
#include "http/http_server.hpp"

#include "http/answer_budget.hpp"
#include "http/body_limits.hpp"
#include "http/connection_slots.hpp"
#include "realtime/realtime_socket.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <array>
#include <iostream>
#include <memory>
#include <thread>

namespace korvane {
namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// Everything but the body, which the caller moves in once it has been read.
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
  out.remote = remote;
  return out;
}

bool header_safe(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c == '\r' || c == '\n' || c == 0; });
}

// Runs one asynchronous step on the connection's own io_context, so each step gets a deadline.
template <class Start>
beast::error_code run_step(asio::io_context& io, Start start, std::size_t* transferred = nullptr) {
  beast::error_code result = asio::error::operation_aborted;
  start([&result, transferred](beast::error_code ec, std::size_t n) {
    result = ec;
    if (transferred) *transferred = n;
  });
  io.restart();
  io.run();
  return result;
}

bool announces_body(const http::request_parser<http::string_body>& parser) {
  return parser.chunked() || parser.content_length().value_or(0) > 0;
}

// A socket just accepted, listed in the slots before its thread starts. The slot is declared last so that it goes
// first: its descriptor must stay open while it is listed.
struct Accepted {
  Accepted(tcp::socket s, ConnectionSlots& slots) : socket(std::move(s)), slot(slots, socket.native_handle()) {}
  tcp::socket socket;
  ConnectionSlot slot;
};

// Answers small enough for the socket's buffers never count against the budget.
constexpr std::size_t kAnswerBytesExempt = 256 * 1024;

HttpResponse service_busy() {
  HttpResponse r;
  r.status = 503;
  r.set("Content-Type", "application/json; charset=utf-8");
  r.set("Retry-After", "1");
  r.body = R"({"code":"PGRST000","message":"too many large answers are waiting for their clients to read them",)"
           R"("details":null,"hint":"retry in a moment"})";
  return r;
}

class HttpConnection {
 public:
  HttpConnection(tcp::socket socket, ConnectionSlot& slot, Router& router, const ServeOptions& options,
                 AnswerBudget& budget)
      : stream_(io_), router_(router), options_(options), slot_(slot), budget_(budget) {
    beast::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (!ec) remote_ = endpoint.address().to_string();
    auto protocol = socket.local_endpoint(ec).protocol();
    auto handle = socket.release(ec);
    if (!ec) stream_.socket().assign(protocol, handle, ec);
  }

  ~HttpConnection() {
    slot_.leave();  // while listed, the slot may shut this descriptor down from the accepting thread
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
      // Until its request is whole, a connection is one the gateway may close to make room.
      slot_.enter(served_ ? ConnectionSlots::Stage::kept_alive : ConnectionSlots::Stage::awaiting_request);
      auto ec = run_step(io_, [&](auto done) { http::async_read_header(stream_, buffer_, parser, done); });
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
        write(std::move(*refusal), head.version(), false);
        linger_close();
        return;
      }
      if (announces_body(parser) && !request_takes_body(preview.method, preview.path)) {
        // Answered from the headers alone; the body it announced is never waited for.
        slot_.enter(ConnectionSlots::Stage::working);
        HttpResponse answer = handle(preview);
        if (answer.drop_connection) return;
        write(answer, head.version(), false);
        linger_close();
        return;
      }
      if (beast::iequals(head[http::field::expect], "100-continue")) {
        http::response<http::empty_body> go_on{http::status::continue_, head.version()};
        stream_.expires_after(options_.transfer_timeout);
        if (run_step(io_, [&](auto done) { http::async_write(stream_, go_on, done); })) return;
      }
      parser.body_limit(limit);
      ec = read_body(parser);
      if (ec == http::error::body_limit) {
        answer_and_close(head.version(), 413, R"({"message":"the request body is too large"})");
        return;
      }
      if (ec) return;
      slot_.enter(ConnectionSlots::Stage::working);

      auto& req = parser.get();
      if (is_realtime_upgrade(req)) {
        stream_.expires_never();
        RealtimeSocketLimits limits{options_.transfer_timeout, options_.heartbeat_timeout};
        serve_realtime_socket(stream_.release_socket(), parser.release(), router_.realtime(), limits, slot_);
        return;
      }
      HttpRequest request = to_request(req, remote_);
      request.body = std::move(req.body());
      HttpResponse answer = handle(request);
      if (answer.drop_connection) return;
      served_ = true;
      if (!write(std::move(answer), req.version(), req.keep_alive())) return;
    }
  }

 private:
  // While the request waits for a database connection its connection is one the gateway may close first, and the
  // wait ends when the client hangs up.
  HttpResponse handle(const HttpRequest& request) {
    PoolWaitScope watched(WaitWatch{
        [this](std::size_t caller_waiting) { slot_.queue(caller_waiting); },
        [this] { slot_.enter(ConnectionSlots::Stage::working); },
        [this] { return slot_.abandoned(); },
    });
    return router_.handle(request);
  }

  // The body's first bytes get as long as headers do; after that it must keep arriving at the minimum rate, and
  // all of it within the transfer timeout.
  beast::error_code read_body(http::request_parser<http::string_body>& parser) {
    auto start = std::chrono::steady_clock::now();
    std::size_t received = 0;
    while (!parser.is_done()) {
      auto earned = std::chrono::milliseconds(received * 1000 / std::max<std::size_t>(options_.body_bytes_per_second, 1));
      stream_.expires_at(start + std::min(options_.header_timeout + earned, options_.transfer_timeout));
      std::size_t got = 0;
      auto ec = run_step(io_, [&](auto done) { http::async_read_some(stream_, buffer_, parser, done); }, &got);
      if (ec) return ec;
      // A body that has begun and keeps its rate is work, not a connection to close for room.
      if (received == 0 && got > 0) slot_.enter(ConnectionSlots::Stage::working);
      received += got;
    }
    return {};
  }

  // Takes the answer, so its body moves into the response instead of being copied.
  bool write(HttpResponse answer, unsigned version, bool keep_alive) {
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
    AnswerBudget::Hold held(budget_, answer.body.size());
    if (!held) return write(service_busy(), version, false);
    res.body() = std::move(answer.body);
    res.prepare_payload();
    // Each part must be taken within the stall timeout, and the whole within the transfer timeout.
    auto until = std::chrono::steady_clock::now() + options_.transfer_timeout;
    http::response_serializer<http::string_body> out(res);
    slot_.wrote();
    while (!out.is_done()) {
      stream_.expires_at(std::min(until, std::chrono::steady_clock::now() + options_.write_stall_timeout));
      if (run_step(io_, [&](auto done) { http::async_write_some(stream_, out, done); })) return false;
      slot_.wrote();
    }
    slot_.enter(ConnectionSlots::Stage::working);
    return keep_alive;
  }

  bool answer_and_close(unsigned version, int status, const std::string& body) {
    HttpResponse r;
    r.status = status;
    r.set("Content-Type", "application/json; charset=utf-8");
    r.body = body;
    write(std::move(r), version, false);
    linger_close();
    return false;
  }

  // Closing with an unread body in the socket would reset the connection and lose the answer just sent:
  // stop sending, then discard what the client still sends for a short while.
  void linger_close() {
    slot_.enter(ConnectionSlots::Stage::closing);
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
  ConnectionSlot& slot_;
  AnswerBudget& budget_;
  std::string remote_;
  bool served_ = false;  // has answered a request: a kept-alive client
};

void session(std::unique_ptr<Accepted> accepted, Router& router, const ServeOptions& options, AnswerBudget& budget) {
  try {
    HttpConnection connection(std::move(accepted->socket), accepted->slot, router, options, budget);
    connection.serve();
  } catch (const std::exception& e) {
    std::cerr << "[backend] connection failed: " << e.what() << "\n";
  } catch (...) {
    std::cerr << "[backend] connection failed\n";
  }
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
  // A realtime socket is past its heartbeat once it has been silent for half the time that closes it.
  // An answer its client took nothing of for a fifth of the stall timeout is not work.
  ConnectionSlots slots(options.max_connections, options.heartbeat_timeout / 2, options.write_stall_timeout / 5);
  AnswerBudget budget(options.answer_budget_bytes, kAnswerBytesExempt);
  for (;;) {
    tcp::socket socket(io);
    acceptor.accept(socket, ec);
    if (ec) {
      // Out of descriptors or threads: back off instead of spinning on the same failure.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (!slots.reserve(std::chrono::steady_clock::now(), options.admission_patience)) {
      socket.close(ec);
      continue;
    }
    auto accepted = std::make_unique<Accepted>(std::move(socket), slots);
    try {
      std::thread(session, std::move(accepted), std::ref(router), std::cref(options), std::ref(budget)).detach();
    } catch (const std::system_error& e) {
      std::cerr << "[backend] cannot start a connection thread: " << e.what() << "\n";
    }
  }
}

}  // namespace korvane
