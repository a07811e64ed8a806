/*
 * Checks the desktop entry that registers the program for a link scheme: first the quoting of its
 * executable path, then the finished lines.
 */
#include <gtest/gtest.h>

#include "desktop_entry.h"

namespace {

TEST(DesktopEntry, QuotesTheExecutableSoNoCharacterActsAsSyntax) {
  struct Case {
    const char* path;
    const char* exec;  // as written in the key file
  };
  // Two escapings stack: quoting turns `$` into `\$`, then the key file's string rule doubles the
  // backslash, giving `\\$`. One backslash thus becomes four, and `%` is doubled because Exec
  // reads it as the start of a field code.
  const Case cases[] = {
      {"/opt/korvane/korvane-gym", R"("/opt/korvane/korvane-gym")"},
      {"/home/ana/My Apps/korvane-gym", R"("/home/ana/My Apps/korvane-gym")"},
      {"/tmp/100%/app", R"("/tmp/100%%/app")"},
      {"/tmp/$HOME/`x`/\"q\"", R"("/tmp/\\$HOME/\\`x\\`/\\"q\\"")"},
      {"/tmp/back\\slash", R"("/tmp/back\\\\slash")"},
  };
  for (const Case& c : cases) EXPECT_EQ(korvane::desktop_exec_quote(c.path), c.exec) << c.path;
}

TEST(DesktopEntry, NamesTheSchemeMimeTypeAndTheLinkArgument) {
  std::string text = korvane::desktop_entry_text("Korvane Gym", "/opt/k/korvane-gym",
                                                 "x-scheme-handler/com.bramblewicks.korvane.gym.desktop");
  EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(text.find("\nExec=\"/opt/k/korvane-gym\" %u\n"), std::string::npos);
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/com.bramblewicks.korvane.gym.desktop;\n"), std::string::npos);
  // A raw line break would end the line early and let the rest be read as a line of its own.
  EXPECT_EQ(korvane::desktop_entry_text("Korvane\nGym", "/a\nb", "x").find("Korvane\nGym"), std::string::npos);
}

}  // namespace
