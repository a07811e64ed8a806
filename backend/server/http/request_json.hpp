#pragma once
// Parsing JSON that arrives from outside: too deep a document is refused before anything walks it recursively.
#include <nlohmann/json.hpp>

#include <string_view>

namespace korvane {

constexpr int kMaxJsonDepth = 64;

// True when no array or object in `text` is nested deeper than `max_depth`; strings are skipped.
bool json_nesting_within(std::string_view text, int max_depth);

// A discarded value when the text is not JSON or is nested deeper than kMaxJsonDepth.
nlohmann::json parse_request_json(std::string_view text);

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or code points above U+10FFFF).
bool valid_utf8(std::string_view text);

}  // namespace korvane
