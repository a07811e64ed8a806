// Any malformed part refuses the whole body, so an upload is never stored from half a form.
#include "storage/storage_multipart.hpp"

#include <algorithm>
#include <cctype>

namespace korvane {
namespace {

// Reads a multipart/form-data body into parts held in memory. multipart_boundary takes the
// boundary from the Content-Type header, and parse_multipart then walks the body from one
// delimiter to the next, using header_param for the name and filename of each part. Header names
// and parameter names are compared in lower case, while values keep their case. The part list is
// returned only once the closing delimiter is reached.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The value of `key` among the ;-separated parameters of a header value; quoted values are unquoted.
std::optional<std::string> header_param(std::string_view value, std::string_view key) {
  // Parameters begin after the first semicolon, so the leading value, such as form-data, is
  // skipped. The key must be given in lower case, since only the parsed name is lowered.
  std::size_t i = value.find(';');
  if (i == std::string_view::npos) return std::nullopt;
  ++i;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    std::size_t name_start = i;
    while (i < value.size() && value[i] != '=' && value[i] != ';') ++i;
    auto name = lower(trim(value.substr(name_start, i - name_start)));
    std::optional<std::string> parsed;
    if (i < value.size() && value[i] == '=') {
      ++i;
      std::string v;
      if (i < value.size() && value[i] == '"') {
        ++i;
        while (i < value.size() && value[i] != '"') {
          // A backslash makes the next character literal, so "a\"b" yields a"b and the inner quote
          // does not end the value.
          if (value[i] == '\\' && i + 1 < value.size()) ++i;
          v.push_back(value[i++]);
        }
        if (i >= value.size()) return std::nullopt;  // unterminated quote
        ++i;
      } else {
        std::size_t start = i;
        while (i < value.size() && value[i] != ';') ++i;
        v = std::string(trim(value.substr(start, i - start)));
      }
      parsed = std::move(v);
    }
    // The first parameter with this name decides, and one without an equals sign counts as absent.
    if (name == key) return parsed;
    while (i < value.size() && value[i] != ';') ++i;
    ++i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  auto semi = content_type.find(';');
  if (lower(trim(content_type.substr(0, semi))) != "multipart/form-data") return std::nullopt;
  auto boundary = header_param(content_type, "boundary");
  // An empty boundary would reduce the delimiter to two dashes, which ordinary content can
  // contain.
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;
  return boundary;
}

std::optional<std::vector<MultipartPart>> parse_multipart(std::string_view body, std::string_view boundary) {
  const std::string delimiter = "--" + std::string(boundary);
  std::vector<MultipartPart> parts;
  auto pos = body.find(delimiter);
  if (pos == std::string_view::npos) return std::nullopt;
  pos += delimiter.size();
  for (;;) {
    // At the top of each round, pos is just past a delimiter. A body that ends there gives an
    // empty substr, matches neither test and is refused.
    if (body.substr(pos, 2) == "--") return parts;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    auto header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string_view::npos) return std::nullopt;
    MultipartPart part;
    bool has_disposition = false;
    auto headers = body.substr(pos, header_end - pos);
    std::size_t line_start = 0;
    while (line_start <= headers.size()) {
      auto line_end = headers.find("\r\n", line_start);
      auto line = headers.substr(line_start, line_end == std::string_view::npos ? std::string_view::npos : line_end - line_start);
      auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        auto name = lower(trim(line.substr(0, colon)));
        auto value = trim(line.substr(colon + 1));
        if (name == "content-disposition") {
          if (lower(trim(value.substr(0, value.find(';')))) != "form-data") return std::nullopt;
          auto field = header_param(value, "name");
          if (!field) return std::nullopt;
          part.name = *field;
          part.filename = header_param(value, "filename");
          has_disposition = true;
        } else if (name == "content-type") {
          part.content_type = std::string(value);
        }
      }
      if (line_end == std::string_view::npos) break;
      line_start = line_end + 2;
    }
    if (!has_disposition) return std::nullopt;
    auto data_start = header_end + 4;
    // The line break before a delimiter belongs to the delimiter, not to the data: with boundary
    // X, "abc\r\n--X" stores "abc". Line breaks inside a file are kept.
    auto next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string_view::npos) return std::nullopt;
    part.data = std::string(body.substr(data_start, next - data_start));
    parts.push_back(std::move(part));
    // Skips the line break and the delimiter: with next at 50 and the 3-character delimiter "--X",
    // pos becomes 55.
    pos = next + 2 + delimiter.size();
  }
}

}  // namespace korvane
