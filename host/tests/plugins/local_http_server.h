#pragma once
// A one-thread HTTP/1.1 server on 127.0.0.1 that answers each path with a fixed reply.
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane::testing {

struct CannedReply {
  int status = 200;
  std::vector<std::string> pieces;  // body, sent as separate writes
  bool announce_length = true;      // false: no Content-Length, the body ends at close
  std::string extra_headers;        // full lines, each ending "\r\n"
  std::size_t claimed_length = 0;   // when non-zero, announced instead of the real length
};

class LocalHttpServer {
 public:
  LocalHttpServer();
  ~LocalHttpServer();

  void route(const std::string& path, CannedReply reply);
  std::string url(const std::string& path) const;
  int port() const { return port_; }
  std::vector<std::string> requested_paths() const;

 private:
  void serve();
  void answer(int client);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::map<std::string, CannedReply> routes_;
  std::vector<std::string> requested_;
  std::thread thread_;
};

}  // namespace korvane::testing
