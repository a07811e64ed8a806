// Per-route body limits: uploads are the only large bodies the app sends.
#include "http/body_limits.hpp"

namespace korvane {

std::size_t request_body_limit(std::string_view path) {
  auto under = [&](std::string_view prefix) { return path.substr(0, prefix.size()) == prefix; };
  // The largest bucket takes 2 MB files; multipart framing adds a little.
  if (under("/storage/v1/object/")) return kLargestBodyLimit;
  // Bulk inserts of a few thousand rows.
  if (under("/rest/v1/")) return 4u << 20;
  if (under("/functions/v1/")) return 256u << 10;
  return 64u << 10;
}

bool request_takes_body(std::string_view method, std::string_view path) {
  if (path == "/health") return false;
  return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

}  // namespace korvane
