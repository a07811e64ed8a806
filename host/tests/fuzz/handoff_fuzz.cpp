// Fuzzes the text a second launch hands to the running instance, and the deep link read from its arguments.
#include "deep_link.h"
#include "handoff.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view message(reinterpret_cast<const char*>(data), size);
  static const std::string schemes[] = {"com.bramblewicks.korvane.gym.desktop"};
  auto handoff = korvane::parse_handoff(message);
  // The running instance looks for a deep link among the arguments it was handed.
  (void)korvane::accept_deep_link(handoff.args, schemes);
  // What was read, handed off again, reads the same (text without "|" in its parts survives a round trip).
  bool plain = handoff.cwd.find('|') == std::string::npos;
  for (const auto& a : handoff.args) plain = plain && a.find('|') == std::string::npos && a.find('\0') == std::string::npos;
  if (plain && handoff.cwd.find('\0') == std::string::npos && !handoff.args.empty()) {
    auto again = korvane::parse_handoff(korvane::encode_handoff(handoff.cwd, handoff.args));
    if (again.cwd != handoff.cwd || again.args != handoff.args) __builtin_trap();
  }
  return 0;
}
