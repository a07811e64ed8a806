#pragma once
// The parts of the WHATWG URL standard a deep link needs: the scheme of any address,
// and full parsing and serialisation of addresses of non-special schemes.
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The lower-cased scheme, or nothing when the text does not start with a valid one.
std::optional<std::string> url_scheme(std::string_view input);

// Parses an address of a non-special scheme (not http, https, ws, wss, ftp or file)
// and writes it back out; nothing when it does not parse.
std::optional<std::string> serialize_non_special_url(std::string_view input);

}  // namespace korvane
