// Fuzzes the request paths the app's own origin is asked for, against a small embedded table.
#include "asset_lookup.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// One slot and one bucket: every key hashes there, so the lookup compares the stored key.
const unsigned char kNotBrotli[] = {0xff, 0x00, 0x12};
const korvane::EmbeddedFile kSlots[] = {{"/index.html", kNotBrotli, sizeof kNotBrotli}};
const std::uint32_t kDisplacements[] = {0};
const korvane::EmbeddedTable kTable{kSlots, 1, kDisplacements, 1, nullptr, 0, nullptr, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view path(reinterpret_cast<const char*>(data), size);
  (void)korvane::percent_decode(path);
  (void)korvane::content_type_for(path);
  (void)korvane::lookup_asset(kTable, path);
  return 0;
}
