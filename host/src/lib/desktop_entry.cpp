#include "desktop_entry.h"

namespace korvane {

std::string desktop_exec_quote(std::string_view path) {
  // Inside double quotes ", `, $ and \ take a backslash; % is doubled for field codes.
  // The key-file layer then needs every backslash doubled once more.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$') quoted += "\\\\";
    if (c == '\\') quoted += "\\\\\\";
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

std::string desktop_entry_text(std::string_view app_name, std::string_view executable, std::string_view mime_type) {
  auto single_line = [](std::string_view text) {
    std::string out;
    for (char c : text) out += (c == '\n' || c == '\r') ? ' ' : c;
    return out;
  };
  return "[Desktop Entry]\nType=Application\nName=" + single_line(app_name) + "\nExec=" +
         single_line(desktop_exec_quote(executable)) + " %u\nTerminal=false\nNoDisplay=true\nMimeType=" +
         std::string(mime_type) + ";\n";
}

}  // namespace korvane
