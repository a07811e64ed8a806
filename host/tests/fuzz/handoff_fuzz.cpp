// Fuzzes the text a second launch hands to the running instance.
#include "handoff.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view message(reinterpret_cast<const char*>(data), size);
  auto handoff = korvane::parse_handoff(message);
  // What was read, handed off again, reads the same (text without "|" in its parts survives a round trip).
  bool plain = handoff.cwd.find('|') == std::string::npos;
  for (const auto& a : handoff.args) plain = plain && a.find('|') == std::string::npos && a.find('\0') == std::string::npos;
  if (plain && handoff.cwd.find('\0') == std::string::npos && !handoff.args.empty()) {
    auto again = korvane::parse_handoff(korvane::encode_handoff(handoff.cwd, handoff.args));
    if (again.cwd != handoff.cwd || again.args != handoff.args) __builtin_trap();
  }
  return 0;
}
