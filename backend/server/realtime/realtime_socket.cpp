// Each socket runs on its own io_context and queues its writes, so hub broadcasts and replies never interleave.
#include "realtime/realtime_socket.hpp"

#include "http/query_string.hpp"
#include "realtime/realtime_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <iostream>
#include <mutex>

namespace korvane {
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr const char* kPath = "/realtime/v1/websocket";

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string target_path(const http::request<http::string_body>& request) {
  std::string target(request.target());
  return target.substr(0, target.find('?'));
}

std::string target_query(const http::request<http::string_body>& request) {
  std::string target(request.target());
  auto q = target.find('?');
  return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// One client socket. Every touch of the stream and the session runs on this connection's own io_context.
class RealtimeConnection : public RealtimeSink, public std::enable_shared_from_this<RealtimeConnection> {
 public:
  RealtimeConnection(const JwtSigner& signer, RealtimeVsn vsn, std::string token)
      : ws_(io_), session_(signer, vsn, std::move(token), now_seconds) {}

  // Moves the accepted socket onto this connection's own io_context.
  bool adopt(tcp::socket& socket) {
    beast::error_code ec;
    auto protocol = socket.local_endpoint(ec).protocol();
    if (ec) return false;
    auto handle = socket.release(ec);
    if (ec) return false;
    ws_.next_layer().assign(protocol, handle, ec);
    return !ec;
  }

  // Runs until the socket closes; afterwards broadcasts are no longer queued.
  void run() {
    io_.run();
    {
      std::lock_guard lock(post_mutex_);
      open_ = false;
    }
    beast::error_code ec;
    ws_.next_layer().close(ec);
    io_.restart();
    io_.run();  // drains broadcasts queued just before closing
  }

  void start(http::request<http::string_body> request) {
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "korvane-backend"); }));
    ws_.read_message_max(1024 * 1024);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->read();
    });
  }

  void broadcast(const std::string& topic, const std::string& event, const nlohmann::json& payload) override {
    std::lock_guard lock(post_mutex_);
    if (!open_) return;
    asio::post(io_, [self = shared_from_this(), topic, event, payload] {
      for (auto& frame : self->session_.broadcast(topic, event, payload)) self->send(std::move(frame));
    });
  }

 private:
  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return;  // closed or failed: the io_context runs out of work and the connection ends
      if (self->ws_.got_text()) {
        auto text = beast::buffers_to_string(self->buffer_.data());
        std::vector<std::string> frames;
        try {
          frames = self->session_.receive(text);
        } catch (const std::exception& e) {
          // A frame the session could not handle is dropped; the socket and the process stay up.
          std::cerr << "[realtime] dropped a frame: " << e.what() << "\n";
        }
        for (auto& frame : frames) self->send(std::move(frame));
      }
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  void send(std::string frame) {
    outbox_.push_back(std::move(frame));
    if (outbox_.size() == 1) write_next();
  }

  void write_next() {
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->outbox_.clear();
        return;
      }
      self->outbox_.pop_front();
      if (!self->outbox_.empty()) self->write_next();
    });
  }

  asio::io_context io_;  // first member: outlives the stream
  std::mutex post_mutex_;
  bool open_ = true;
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
  RealtimeSession session_;
  std::deque<std::string> outbox_;
};

void refuse(tcp::socket& socket, const http::request<http::string_body>& request, http::status status,
            const std::string& message) {
  http::response<http::string_body> res{status, request.version()};
  res.set(http::field::server, "korvane-backend");
  res.set(http::field::content_type, "application/json; charset=utf-8");
  res.keep_alive(false);
  res.body() = nlohmann::json{{"message", message}}.dump();
  res.prepare_payload();
  beast::error_code ec;
  http::write(socket, res, ec);
  socket.shutdown(tcp::socket::shutdown_both, ec);
}

}  // namespace

bool is_realtime_upgrade(const http::request<http::string_body>& request) {
  return websocket::is_upgrade(request) && target_path(request) == kPath;
}

void serve_realtime_socket(tcp::socket socket, http::request<http::string_body> request, RealtimeHub& hub) {
  auto params = parse_query_string(target_query(request)).value_or(QueryParams{});
  auto key = query_value(params, "apikey").value_or("");
  if (key.empty()) key = std::string(request["apikey"]);
  auto verified = hub.signer().verify(key, now_seconds());
  auto role = verified.claims ? string_claim(*verified.claims, "role") : std::string();
  if (role != "anon" && role != "authenticated") {
    refuse(socket, request, http::status::unauthorized, key.empty() ? "No API key found in request" : "Invalid API key");
    return;
  }
  auto vsn = realtime_vsn_from_text(query_value(params, "vsn").value_or(""));
  if (!vsn) {
    refuse(socket, request, http::status::bad_request, "Unsupported vsn: use 1.0.0 or 2.0.0");
    return;
  }

  // The accepted socket belongs to the server's blocking io_context; the connection runs its own.
  auto connection = std::make_shared<RealtimeConnection>(hub.signer(), *vsn, key);
  if (!connection->adopt(socket)) return;
  hub.add(connection);
  connection->start(std::move(request));
  connection->run();
}

}  // namespace korvane
