// Fuzzes storage uploads: the Content-Type's boundary and the multipart body it splits.
#include "storage/storage_multipart.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first line is the Content-Type header, the rest the body.
  auto line = text.find('\n');
  std::string_view header = text.substr(0, line);
  std::string_view body = line == std::string_view::npos ? std::string_view() : text.substr(line + 1);
  auto boundary = korvane::multipart_boundary(header);
  (void)korvane::parse_multipart(body, boundary.value_or("b"));
  return 0;
}
