#pragma once
// The gateway's HTTP/1.1 listener on the loopback address.
#include "http/router.hpp"

#include <chrono>
#include <cstddef>

namespace korvane {

struct ServeOptions {
  unsigned short port = 54321;
  // Open connections at most; when full, the longest-idle one is closed to make room.
  std::size_t max_connections = 512;
  // A request's headers, or the next request on a kept-alive connection, must arrive within this.
  std::chrono::milliseconds header_timeout{5000};
  // Reading a body and writing an answer each get this long.
  std::chrono::milliseconds transfer_timeout{30000};
};

// Serves HTTP/1.1 on 127.0.0.1 only, one thread per connection; returns only on a bind failure.
int serve_loopback(Router& router, const ServeOptions& options);

}  // namespace korvane
