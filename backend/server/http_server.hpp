#pragma once
#include "router.hpp"

namespace korvane {

// Serves HTTP/1.1 on 127.0.0.1 only, one thread per connection; returns only on a bind failure.
int serve_loopback(Router& router, unsigned short port);

}  // namespace korvane
