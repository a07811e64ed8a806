#pragma once
// Which addresses `open_url` may hand to the system: the opener's allow list.
#include <string>
#include <string_view>

namespace korvane {

// Empty when the address may open; otherwise the caller's error text.
std::string open_url_refusal(std::string_view url);

}  // namespace korvane
