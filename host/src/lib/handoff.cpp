/*
 * Packs a launch's working directory and arguments into one "|"-separated, NUL-ended string and
 * splits such a string back into its parts.
 */
#include "handoff.h"

#include "utf8.h"

namespace korvane {

std::string encode_handoff(std::string_view cwd, std::span<const std::string> args) {
  // A directory that is not valid UTF-8 is sent as empty.
  std::string text = sanitize_utf8(cwd) == cwd ? std::string(cwd) : std::string();
  for (const std::string& arg : args) {
    text += '|';
    text += arg;
  }
  text += '\0';
  return text;
}

Handoff parse_handoff(std::string_view message) {
  if (auto nul = message.find('\0'); nul != std::string_view::npos) message = message.substr(0, nul);
  std::string text = sanitize_utf8(message);
  Handoff handoff;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    std::size_t bar = text.find('|', start);
    std::string piece = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    // The piece before the first bar is the directory: "/home|app|x" gives "/home" and the
    // arguments "app" and "x". An empty message gives an empty directory and no arguments.
    if (first) handoff.cwd = std::move(piece);
    else handoff.args.push_back(std::move(piece));
    first = false;
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return handoff;
}

}  // namespace korvane
