// Each socket runs on its own io_context and queues its writes, so hub broadcasts and replies never interleave.
#include "realtime/realtime_socket.hpp"

#include "http/query_string.hpp"
#include "realtime/realtime_session.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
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

// One client socket. Every touch of the stream, the timer and the session runs on this connection's own io_context.
class RealtimeConnection : public RealtimeSink, public std::enable_shared_from_this<RealtimeConnection> {
 public:
  using Clock = std::chrono::steady_clock;

  RealtimeConnection(const JwtSigner& signer, RealtimeVsn vsn, std::string token, const RealtimeSocketLimits& limits,
                     ConnectionSlot& slot, std::string caller)
      : ws_(io_),
        session_(signer, vsn, std::move(token), now_seconds),
        limits_(limits),
        slot_(slot),
        deadline_(io_),
        caller_(std::move(caller)) {}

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

  // Runs until the socket closes; afterwards broadcasts are no longer queued and the slot is unlisted, so the
  // descriptor may close.
  void run() {
    io_.run();
    {
      std::lock_guard lock(post_mutex_);
      open_ = false;
    }
    close();
    io_.restart();
    io_.run();  // drains broadcasts queued just before closing
    slot_.leave();
  }

  void start(http::request<http::string_body> request) {
    // The heartbeat deadline below replaces the stream's own idle timer, which outlives a peer that is gone.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = limits_.handshake_timeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "korvane-backend"); }));
    ws_.read_message_max(1024 * 1024);
    ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->close();
      self->heard();
      self->watch();
      self->read();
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
  // Ends every pending step at once, so the thread and the slot are free as soon as the handlers have run. The
  // descriptor itself closes with the connection, once the slot no longer names it.
  void close() {
    if (closed_) return;
    closed_ = true;
    slot_.enter(ConnectionSlots::Stage::closing);
    deadline_.cancel();
    beast::error_code ec;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    ws_.next_layer().cancel(ec);
  }

  void heard() {
    heard_at_ = Clock::now();
    slot_.heard(session_.on_any_channel(), session_.on_private_channel() ? std::string() : caller_);
  }

  // Wakes when the socket would be past its heartbeat, or an answer would have waited too long to be taken.
  void watch() {
    auto due = heard_at_ + limits_.heartbeat_timeout;
    if (!outbox_.empty()) due = std::min(due, writing_since_ + limits_.heartbeat_timeout);
    deadline_.expires_at(due);
    deadline_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->closed_) return;
      auto now = Clock::now();
      bool silent = now >= self->heard_at_ + self->limits_.heartbeat_timeout;
      bool stuck = !self->outbox_.empty() && now >= self->writing_since_ + self->limits_.heartbeat_timeout;
      if (silent || stuck) return self->close();
      self->watch();
    });
  }

  void read() {
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      // The peer closed, reset or sent something unreadable: nothing more will come from it.
      if (ec) return self->close();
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
      self->heard();
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  void send(std::string frame) {
    if (closed_) return;
    outbox_.push_back(std::move(frame));
    if (outbox_.size() == 1) {
      writing_since_ = Clock::now();
      write_next();
    }
  }

  void write_next() {
    ws_.text(true);
    ws_.async_write(asio::buffer(outbox_.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->close();
      self->outbox_.pop_front();
      self->writing_since_ = Clock::now();
      if (!self->outbox_.empty()) self->write_next();
    });
  }

  asio::io_context io_;  // first member: outlives the stream and the timer
  std::mutex post_mutex_;
  bool open_ = true;
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
  RealtimeSession session_;
  RealtimeSocketLimits limits_;
  ConnectionSlot& slot_;
  asio::steady_timer deadline_;
  Clock::time_point heard_at_{};
  Clock::time_point writing_since_{};
  bool closed_ = false;
  std::deque<std::string> outbox_;
  std::string caller_;  // address and key: whose share of the slots a socket without a signed-in user counts on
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

void serve_realtime_socket(tcp::socket socket, http::request<http::string_body> request, RealtimeHub& hub,
                           const RealtimeSocketLimits& limits, ConnectionSlot& slot) {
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
  beast::error_code ec;
  auto peer = socket.remote_endpoint(ec);
  std::string caller = (ec ? std::string() : peer.address().to_string()) + " " + key;
  auto connection = std::make_shared<RealtimeConnection>(hub.signer(), *vsn, key, limits, slot, std::move(caller));
  if (!connection->adopt(socket)) return;
  hub.add(connection);
  connection->start(std::move(request));
  connection->run();
}

}  // namespace korvane
