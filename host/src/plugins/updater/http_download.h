#pragma once
// HTTP(S) GET through libcurl, with the progress the update dialog shows.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane {

struct DownloadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Called on the downloading thread, in this order: started once, chunk per received
// piece, finished once the whole body has arrived.
struct DownloadProgress {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> chunk;
  std::function<void()> finished;
};

struct HttpGet {
  std::string url;
  std::vector<std::string> headers;  // "Name: value"
  std::string user_agent;
};

// The response body of a 2xx answer; throws DownloadError for a transport failure or
// an HTTP error status. Only http and https are followed, redirects included.
std::string http_get(const HttpGet& request, const DownloadProgress* progress = nullptr);

}  // namespace korvane
