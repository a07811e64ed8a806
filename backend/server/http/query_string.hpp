#pragma once
// Decoding and encoding URL query strings.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Form-style decoding ('+' is a space); empty optional on a broken %-escape.
std::optional<std::string> percent_decode(std::string_view text);
std::string percent_encode(std::string_view text);
std::optional<QueryParams> parse_query_string(std::string_view query);
std::optional<std::string> query_value(const QueryParams& params, std::string_view key);

}  // namespace korvane
