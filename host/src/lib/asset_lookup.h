#pragma once
// Answers requests to the app's own origin from the embedded front-end table.
#include <string>
#include <string_view>

#include "embedded_table.h"

namespace korvane {

struct AssetResponse {
  enum class Status { ok, not_found, corrupt };
  Status status = Status::not_found;
  std::string key;           // the table key that answered
  std::string body;          // decompressed bytes
  std::string content_type;
};

std::string percent_decode(std::string_view text);
std::string_view content_type_for(std::string_view path);

// The table key a request path resolves to, or empty when every fallback misses.
std::string resolve_asset_key(const EmbeddedTable& table, std::string_view request_path);

AssetResponse lookup_asset(const EmbeddedTable& table, std::string_view request_path);

// Decompresses one stored file; false when the bytes are not valid brotli.
bool decompress_embedded(const EmbeddedFile& file, std::string& out);

}  // namespace korvane
