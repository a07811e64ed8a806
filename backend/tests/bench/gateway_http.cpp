// The gateway side of the paged-read benchmark as a native client, so both sides of the ratio are C++ programs that
// receive the same JSON text, and neither pays a script runtime's HTTP and parsing costs.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s <port> <anon key> <access token> <gym id> <rows> <passes>\n", argv[0]);
    return 2;
  }
  const std::string port = argv[1], anon = argv[2], token = argv[3], gym = argv[4];
  const int rows = std::atoi(argv[5]), passes = std::atoi(argv[6]);
  try {
    boost::asio::io_context io;
    beast::tcp_stream stream(io);
    stream.connect(tcp::resolver(io).resolve("127.0.0.1", port));
    beast::flat_buffer buffer;
    using clock = std::chrono::steady_clock;
    // A first pass, untimed, opens the kept-alive connection and warms the gateway's pool, as the libpq side warms its
    // connection.
    std::string out = "{\"seconds\":[";
    for (int pass = 0; pass <= passes; ++pass) {
      auto t0 = clock::now();
      for (int offset = 0; offset < rows; offset += 1000) {
        http::request<http::empty_body> req{
            http::verb::get,
            "/rest/v1/gym_class_templates?select=*&gym_id=eq." + gym + "&order=id.asc&offset=" + std::to_string(offset) +
                "&limit=1000",
            11};
        req.set(http::field::host, "127.0.0.1:" + port);
        req.set("apikey", anon);
        req.set(http::field::authorization, "Bearer " + token);
        req.keep_alive(true);
        http::write(stream, req);
        http::response_parser<http::string_body> parser;
        parser.body_limit(64u << 20);
        http::read(stream, buffer, parser);
        const auto& res = parser.get();
        if (res.result() != http::status::ok || res.body().empty() || res.body().front() != '[') {
          std::fprintf(stderr, "GET offset %d: %u %s\n", offset, res.result_int(), res.body().substr(0, 300).c_str());
          return 1;
        }
      }
      double seconds = std::chrono::duration<double>(clock::now() - t0).count();
      if (pass) out += (pass > 1 ? "," : "") + std::to_string(seconds);
    }
    std::printf("%s]}\n", out.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
