// Addresses a reader would misread are told apart from ones merely written in other scripts.
#include "auth/email_text.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(EmailText, RefusesWhatCannotBeSeenAndKeepsWhatCan) {
  struct Case {
    const char* name;
    std::string text;
    bool hidden;
  };
  // The rows that must pass include letters outside ASCII and a four-byte character, so refusing
  // whatever is not ASCII would fail here. U+0085 is the two bytes C2 85 in UTF-8, so a test for
  // single bytes below 0x20 would miss it. C0 AF is an overlong form of the slash, which UTF-8
  // forbids, and E2 80 begins a three-byte character that the text ends before completing.
  const Case cases[] = {
      {"plain", "kate@gym.test", false},
      {"Kelvin sign", "\u212Aate@gym.test", false},
      {"dotted capital I", "\u0130nes@gym.test", false},
      {"accents", "jos\u00E9@gym.test", false},
      {"another script", "\u0645\u062D\u0645\u062F@gym.test", false},
      {"emoji", "\U0001F3CB@gym.test", false},
      {"right-to-left override", "kate\u202E@gym.test", true},
      {"left-to-right embedding", "\u202Akate@gym.test", true},
      {"first strong isolate", "kate\u2068@gym.test", true},
      {"pop directional isolate", "kate@gym.test\u2069", true},
      {"left-to-right mark", "kate\u200E@gym.test", true},
      {"right-to-left mark", "kate\u200F@gym.test", true},
      {"zero-width space", "ka\u200Bte@gym.test", true},
      {"zero-width joiner", "ka\u200Dte@gym.test", true},
      {"byte order mark", "\uFEFFkate@gym.test", true},
      {"soft hyphen", "ka\u00ADte@gym.test", true},
      {"word joiner", "ka\u2060te@gym.test", true},
      {"Arabic letter mark", "kate\u061C@gym.test", true},
      {"tag character", "kate\U000E0041@gym.test", true},
      {"variation selector", "kate\uFE0F@gym.test", true},
      {"no-break space", "kate\u00A0@gym.test", true},
      {"line separator", "kate\u2028@gym.test", true},
      {"C1 control", "kate\u0085@gym.test", true},
      {"not UTF-8", "kate\xC0\xAF@gym.test", true},
      {"cut-off sequence", "kate@gym.test\xE2\x80", true},
  };
  for (const auto& c : cases) EXPECT_EQ(holds_hidden_characters(c.text), c.hidden) << c.name;
}

TEST(EmailText, TellsSpellingsThatLookLikeAnotherAddress) {
  struct Case {
    const char* name;
    const char* text;
    bool lookalike;
  };
  // The same visible letter falls on both sides: U+00E9 as one code point passes, while e followed
  // by U+0301 is a lookalike. Fullwidth and halfwidth forms count too, even for the at sign.
  // U+20DD lies in a different block from U+0301 and U+0307, so one range of combining marks is
  // not enough.
  const Case cases[] = {
      {"plain", "kit@gym.test", false},
      {"accented letter, composed", "jos\u00E9@gym.test", false},
      {"Kelvin sign, which lower() folds", "\u212Ait@gym.test", false},
      {"another script", "\u0645\u062D\u0645\u062F@gym.test", false},
      {"fullwidth letter", "\uFF4Bit@gym.test", true},
      {"fullwidth at sign", "kit\uFF20gym.test", true},
      {"halfwidth katakana", "\uFF76@gym.test", true},
      {"i with a combining dot above", "ki\u0307t@gym.test", true},
      {"e with a combining acute", "jose\u0301@gym.test", true},
      {"combining mark for symbols", "kit\u20DD@gym.test", true},
  };
  for (const auto& c : cases) EXPECT_EQ(holds_lookalike_characters(c.text), c.lookalike) << c.name;
}

}  // namespace
}  // namespace korvane
