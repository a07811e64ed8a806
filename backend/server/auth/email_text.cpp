// Unicode's control (Cc) and format (Cf) characters, its default-ignorable code points and its separators
// (Zs, Zl, Zp), and the characters that make look-alike spellings, as of Unicode 15.1.
#include "auth/email_text.hpp"

#include "http/request_json.hpp"

#include <algorithm>
#include <iterator>

namespace korvane {
namespace {

struct Range {
  char32_t first, last;
};

constexpr Range kHidden[] = {
    {0x0000, 0x0020},   {0x007F, 0x00A0},   {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},
    {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x1680, 0x1680},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Combining marks (diacritical marks and their extensions, for symbols and half marks) and the fullwidth and
// halfwidth forms.
constexpr Range kLookalike[] = {
    {0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}, {0xFF00, 0xFFEF},
};

template <std::size_t N>
bool within(const Range (&ranges)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t value, const Range& r) { return value < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

// Whether any code point of valid UTF-8 text is one `matches` picks.
template <class Matches>
bool any_code_point(std::string_view text, Matches matches) {
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (matches(c)) return true;
    i += length;
  }
  return false;
}

}  // namespace

bool holds_hidden_characters(std::string_view text) {
  return !valid_utf8(text) || any_code_point(text, [](char32_t c) { return within(kHidden, c); });
}

bool holds_lookalike_characters(std::string_view text) {
  return !valid_utf8(text) || any_code_point(text, [](char32_t c) { return within(kLookalike, c); });
}

}  // namespace korvane
