// Fuzzes the deep link a launch may carry: scheme detection, non-special URL parsing and the argument rule.
#include "deep_link.h"
#include "url.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string schemes[] = {"com.bramblewicks.korvane.gym.desktop"};
  std::string text(reinterpret_cast<const char*>(data), size);
  (void)korvane::url_scheme(text);
  if (auto serialized = korvane::serialize_non_special_url(text)) {
    // Writing an address back out and parsing it again gives the same address.
    auto again = korvane::serialize_non_special_url(*serialized);
    if (!again || *again != *serialized) __builtin_trap();
  }
  const std::string args[] = {"/usr/bin/korvane-gym", text};
  (void)korvane::accept_deep_link(args, schemes);
  return 0;
}
