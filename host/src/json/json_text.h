#pragma once
// JSON text to a document, fast: a page's statement carries thousands of values, and the
// document library's own reader goes through them one character at a time.
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvane {

// The same document nlohmann::ordered_json::parse(text, nullptr, false) gives, a discarded
// value for text that is not JSON included; read by simdjson, with nlohmann's own reader
// for what simdjson refuses, so the two never answer differently.
nlohmann::ordered_json parse_json_text(std::string_view text);

}  // namespace korvane
