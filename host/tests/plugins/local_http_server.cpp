/*
 * Serves canned replies from one background thread, one connection at a time. The constructor
 * binds a free loopback port and starts serve(), which polls for clients and hands each to
 * answer(); the destructor stops that loop and joins it. Tests call route() from their own thread
 * while the server runs, so the routes and the list of requested paths are shared under mutex_.
 */
#include "local_http_server.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane::testing {

namespace {

void send_all(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // send may take just part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung
    // up into an error return; otherwise SIGPIPE would end the whole test process.
    ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    default: return "Status";
  }
}

}  // namespace

LocalHttpServer::LocalHttpServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, which getsockname reads back below, so parallel test
  // runs do not collide.
  address.sin_port = 0;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0)
    throw std::runtime_error("test server: cannot listen on 127.0.0.1");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started last, because serve() uses listener_ as soon as it runs.
  thread_ = std::thread([this] { serve(); });
}

LocalHttpServer::~LocalHttpServer() {
  // The order matters: the thread must have ended before the listener it polls is closed.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

void LocalHttpServer::route(const std::string& path, CannedReply reply) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(reply);
}

std::string LocalHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpServer::requested_paths() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

void LocalHttpServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 50 ms timeout lets an idle loop notice stopping_; a plain accept would block the
    // destructor's join.
    if (::poll(&waiting, 1, 50) <= 0) continue;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    answer(client);
    ::close(client);
  }
}

void LocalHttpServer::answer(int client) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // For "GET /pkg HTTP/1.1" start is 4 and the next space is at 8, so path is "/pkg". A query
  // string would stay part of the path.
  std::size_t start = request.find(' ') + 1;
  std::string path = request.substr(start, request.find(' ', start) - start);

  CannedReply reply;
  {
    // The reply is copied under the lock and sent after its release, so a slow client does not
    // hold up route().
    std::lock_guard lock(mutex_);
    requested_.push_back(path);
    auto found = routes_.find(path);
    if (found == routes_.end())
      reply.status = 404, reply.pieces = {"not here"};
    else
      reply = found->second;
  }
  std::size_t length = 0;
  for (const std::string& piece : reply.pieces) length += piece.size();
  if (reply.claimed_length) length = reply.claimed_length;
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n" +
                     "Connection: close\r\n" + reply.extra_headers;
  if (reply.announce_length) head += "Content-Length: " + std::to_string(length) + "\r\n";
  send_all(client, head + "\r\n");
  for (const std::string& piece : reply.pieces) send_all(client, piece);
  ::shutdown(client, SHUT_WR);
}

}  // namespace korvane::testing
