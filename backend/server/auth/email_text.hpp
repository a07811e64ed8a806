#pragma once
// What an e-mail address may be written with: nothing a reader cannot see or that reorders the text around it.
#include <string_view>

namespace korvane {

// True for text that is not UTF-8, or holds a control or format character (bidirectional controls, zero-width
// characters, the soft hyphen, the byte order mark), another invisible one, or any space.
bool holds_hidden_characters(std::string_view text);
// True for text holding a fullwidth or halfwidth form (a wide "ｋ") or a combining mark (an "i" followed by a
// combining dot): spellings that look like another address but that the database's lower() keeps apart.
bool holds_lookalike_characters(std::string_view text);

}  // namespace korvane
