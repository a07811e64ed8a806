#include "shell/shell_open_rule.h"

#include <regex>

namespace korvane {

namespace {

// A match is decided by the scheme, one word character and one more character, so a
// bounded head gives the same answer; std::regex recurses per character and would
// exhaust the stack on a very long address.
constexpr std::size_t kDecidingHead = 64;

std::string_view head_of(std::string_view text, std::size_t length = kDecidingHead) {
  if (text.size() <= length) return text;
  std::size_t end = length;
  // Do not cut a UTF-8 sequence in half.
  while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  return text.substr(0, end);
}

}  // namespace

std::string shell_open_refusal(std::string_view target) {
  static const std::regex rule(kShellOpenPattern.data(), kShellOpenPattern.size(), std::regex::ECMAScript);
  std::string_view head = head_of(target);
  if (std::regex_search(head.begin(), head.end(), rule)) return {};
  return "shell open: \"" + std::string(head_of(target, 200)) + "\" is not allowed by the scope regex " +
         std::string(kShellOpenPattern);
}

}  // namespace korvane
