#pragma once
// Decides whether an argument list carries a deep link of one of the given schemes.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Accepts exactly the program path plus one address that parses and whose scheme is
// one of `schemes`; answers that address in its serialised form.
std::optional<std::string> accept_deep_link(std::span<const std::string> args,
                                            std::span<const std::string> schemes);

}  // namespace korvane
