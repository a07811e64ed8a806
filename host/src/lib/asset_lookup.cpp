/*
 * Turns a request path into a response: the path is decoded and matched to a table key, the stored
 * bytes are decompressed, and the content type is taken from the key. The type follows the key
 * that answered, so a path that falls back to index.html is served as HTML. A response starts as
 * not found and changes status only once a key exists.
 */
#include "asset_lookup.h"

#include <array>
#include <brotli/decode.h>

#include "utf8.h"

namespace korvane {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be present and valid, or the percent sign is kept as it stands: "%41" gives
    // "A", while "%4" and "%zz" pass through unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  // UTF-8 handling waits for the whole text, since one character may span several escapes, as in
  // "%C3%A9".
  return sanitize_utf8(bytes);
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
  }};
  for (const auto& [extension, type] : kTypes)
    if (ends_with(path, extension)) return type;
  return "application/octet-stream";
}

std::string resolve_asset_key(const EmbeddedTable& table, std::string_view request_path) {
  std::string_view trimmed = request_path;
  if (ends_with(trimmed, "/")) trimmed.remove_suffix(1);
  std::string path = percent_decode(trimmed);
  if (path.empty()) path = "index.html";
  else if (path.front() == '/') path.erase(0, 1);

  // "/about/" arrives here as "about" and tries /about, /about.html, /about/index.html and
  // /index.html in that order.
  const std::string candidates[] = {"/" + path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    // Keys are absolute; a candidate without its leading "/" names the same key.
    std::string key = candidate.starts_with('/') ? candidate : "/" + candidate;
    if (find_embedded(table, key)) return key;
  }
  return {};
}

bool decompress_embedded(const EmbeddedFile& file, std::string& out) {
  out.clear();
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return false;
  std::size_t available_in = file.size;
  const uint8_t* next_in = file.data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  std::array<uint8_t, 64 * 1024> chunk{};
  // Each pass empties the chunk into out: 150,000 bytes arrive as 65,536, 65,536 and 18,928.
  // Truncated data makes the decoder ask for more input, which ends the loop.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::size_t available_out = chunk.size();
    uint8_t* next_out = chunk.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  // Bytes left over after a complete stream also count as failure; out may then hold data, which
  // lookup_asset clears.
  return result == BROTLI_DECODER_RESULT_SUCCESS && available_in == 0;
}

AssetResponse lookup_asset(const EmbeddedTable& table, std::string_view request_path) {
  AssetResponse response;
  response.key = resolve_asset_key(table, request_path);
  if (response.key.empty()) return response;
  // The key was just found in this same table, so the pointer is not null.
  const EmbeddedFile* file = find_embedded(table, response.key);
  if (!decompress_embedded(*file, response.body)) {
    response.status = AssetResponse::Status::corrupt;
    response.body.clear();
    return response;
  }
  response.status = AssetResponse::Status::ok;
  response.content_type = std::string(content_type_for(response.key));
  return response;
}

}  // namespace korvane
