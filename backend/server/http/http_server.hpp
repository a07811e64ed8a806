#pragma once
// The gateway's HTTP/1.1 listener on the loopback address.
#include "http/router.hpp"

#include <chrono>
#include <cstddef>

namespace korvane {

struct ServeOptions {
  unsigned short port = 54321;
  // Open connections at most; when full, one that does no work is closed to make room. When the only ones that
  // might are just being read, a new connection waits this long for room before it is refused.
  std::size_t max_connections = 512;
  std::chrono::milliseconds admission_patience{250};
  // A request's headers, or the next request on a kept-alive connection, must arrive within this.
  std::chrono::milliseconds header_timeout{5000};
  // Reading a body and writing an answer each get this long at most.
  std::chrono::milliseconds transfer_timeout{30000};
  // An answer the client takes nothing of for this long closes its connection.
  std::chrono::milliseconds write_stall_timeout{5000};
  // What answers being written may hold together; past it a large answer is refused with 503.
  std::size_t answer_budget_bytes = 256u << 20;
  // After the headers, a body's first bytes get the header timeout; then it must keep up this rate.
  std::size_t body_bytes_per_second = 32 * 1024;
  // A realtime socket that sends nothing for this long is closed (the client library beats every 25 s).
  std::chrono::milliseconds heartbeat_timeout{60000};
};

// Serves HTTP/1.1 on 127.0.0.1 only, one thread per connection; returns only on a bind failure.
int serve_loopback(Router& router, const ServeOptions& options);

}  // namespace korvane
