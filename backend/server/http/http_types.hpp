#pragma once
// The request and answer every handler takes and returns.
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

// Transport-neutral request and answer, so only the server's own file includes Beast.
struct HttpRequest {
  std::string method;
  std::string path;   // without the query string
  std::string query;  // raw, without '?'
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string remote;  // the client's address

  std::string header(const std::string& lower_name) const {
    auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool drop_connection = false;

  void set(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

}  // namespace korvane
