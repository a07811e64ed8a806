/*
 * Checks the text by which a second launch passes its working directory and arguments to the
 * running instance: parts joined by `|` and closed with one NUL. A bar inside a part is not
 * escaped, so such a part comes back split in two.
 */
#include <gtest/gtest.h>

#include "handoff.h"

namespace {

using korvane::encode_handoff;
using korvane::parse_handoff;
using Args = std::vector<std::string>;

TEST(Handoff, EncodesWorkingDirectoryArgumentsAndOneNul) {
  Args args{"/opt/korvane/korvane-gym", "com.bramblewicks.korvane.gym.desktop://auth/callback?code=x"};
  std::string text = encode_handoff("/home/ana", args);
  // The explicit length keeps the final NUL, which construction from a plain C string would drop:
  // 10 + 25 + 59 bytes and the NUL make 95.
  EXPECT_EQ(text, std::string("/home/ana|/opt/korvane/korvane-gym|com.bramblewicks.korvane.gym.desktop://auth/"
                              "callback?code=x\0", 95));
  EXPECT_EQ(text.back(), '\0');
}

TEST(Handoff, RoundTripsAndSplitsAtEveryBar) {
  struct Case {
    std::string cwd;
    Args args;
    std::string expected_cwd;
    Args expected_args;
  };
  const Case cases[] = {
      {"/home/ana", {"/bin/app"}, "/home/ana", {"/bin/app"}},
      {"", {"/bin/app", "x"}, "", {"/bin/app", "x"}},                      // cwd unreadable: empty
      {"/tmp", {"/bin/app", ""}, "/tmp", {"/bin/app", ""}},                // an empty argument survives
      {"/tmp", {"/bin/app", "a|b"}, "/tmp", {"/bin/app", "a", "b"}},       // "|" splits an argument
      {"/my|dir", {"/bin/app"}, "/my", {"dir", "/bin/app"}},               // ... and the directory
      {"/tmp", {"/bin/app", "x://y?q=1|2"}, "/tmp", {"/bin/app", "x://y?q=1", "2"}},
      {"/bad\xff", {"/bin/app"}, "", {"/bin/app"}},                        // not valid UTF-8: sent empty
  };
  for (const Case& c : cases) {
    auto parsed = parse_handoff(encode_handoff(c.cwd, c.args));
    EXPECT_EQ(parsed.cwd, c.expected_cwd) << c.cwd;
    EXPECT_EQ(parsed.args, c.expected_args) << c.cwd;
  }
}

TEST(Handoff, ParsingStopsAtTheNulAndReplacesInvalidUtf8) {
  // Length 30 reaches past the NUL at byte 22 to `ignored|`, so a parser that read on would return
  // more arguments. The stray 0xff becomes U+FFFD, three bytes in UTF-8.
  auto parsed = parse_handoff(std::string("/w|/bin/app|caf\xc3\xa9|b\xffz\0ignored|more", 30));
  EXPECT_EQ(parsed.cwd, "/w");
  EXPECT_EQ(parsed.args, (Args{"/bin/app", "caf\xc3\xa9", "b\xef\xbf\xbdz"}));
  auto unterminated = parse_handoff("/w|/bin/app");
  EXPECT_EQ(unterminated.args, (Args{"/bin/app"}));
  // A lone NUL gives no arguments at all, not one empty argument.
  auto empty = parse_handoff(std::string("\0", 1));
  EXPECT_EQ(empty.cwd, "");
  EXPECT_TRUE(empty.args.empty());
}

}  // namespace
