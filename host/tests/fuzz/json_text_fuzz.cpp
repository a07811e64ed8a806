// Fuzzes the reader of page messages and driver requests against nlohmann's own: same document or same refusal.
#include "json_text.h"
#include "same_json_document.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto expected = nlohmann::ordered_json::parse(text, nullptr, false);
  const auto read = korvane::parse_json_text(text);
  if (read.is_discarded() != expected.is_discarded()) __builtin_trap();
  if (!expected.is_discarded() && !korvane::testing::same_json_document(read, expected)) __builtin_trap();
  return 0;
}
