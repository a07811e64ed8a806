#pragma once
// Token text helpers: base64url, random tokens and SHA-256 digests.
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

std::string base64url_encode(std::string_view bytes);
// Empty optional when the text is not unpadded base64url.
std::optional<std::string> base64url_decode(std::string_view text);

// Random bytes from the system's generator, as unpadded base64url or hex.
std::string random_token_base64url(std::size_t bytes);
std::string random_hex(std::size_t bytes);
std::string sha256_hex(std::string_view data);
std::string sha256_base64url(std::string_view data);

}  // namespace korvane
