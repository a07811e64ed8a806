/*
 * Covers the steps of writing a file the user chose: a path is granted, arrives percent-encoded in
 * a header, is decoded, taken from the registry and written. The first tests check each step
 * alone, and the round trip runs them in that order. The registry compares paths as text, so
 * decoding must give back exactly the granted bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <cctype>
#include <unistd.h>

#include "fs/saved_path_registry.h"
#include "fs/text_file_write.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(SavedPathRegistry, LetsEachChosenPathBeWrittenOnce) {
  SavedPathRegistry registry;
  registry.grant("/home/a/export.csv");
  EXPECT_THROW(registry.take("/home/a/other.csv"), PathNotGrantedError);
  EXPECT_NO_THROW(registry.take("/home/a/export.csv"));
  EXPECT_THROW(registry.take("/home/a/export.csv"), PathNotGrantedError);
}

// Grants are counted, not kept as a set: two grants allow two takes and the third fails.
TEST(SavedPathRegistry, CountsAPathChosenTwiceAsTwoWrites) {
  SavedPathRegistry registry;
  registry.grant("/tmp/x.csv");
  registry.grant("/tmp/x.csv");
  EXPECT_NO_THROW(registry.take("/tmp/x.csv"));
  EXPECT_NO_THROW(registry.take("/tmp/x.csv"));
  EXPECT_THROW(registry.take("/tmp/x.csv"), PathNotGrantedError);
}

TEST(SavedPathRegistry, RefusesPathsThatOnlyLookLikeAChosenOne) {
  SavedPathRegistry registry;
  registry.grant("/tmp/dir/x.csv");
  // The first three spellings normalise to or resemble the granted path, and the last differs in
  // case; none may use up its grant.
  for (const char* other : {"/tmp/dir/../dir/x.csv", "/tmp/dir//x.csv", "/tmp/dir/x.csv/", "/tmp/dir/X.csv"})
    EXPECT_THROW(registry.take(other), PathNotGrantedError) << other;
}

TEST(PathHeader, DecodesWhatEncodeUriComponentProduced) {
  EXPECT_EQ(decode_path_header("%2Ftmp%2FPe%C3%B1a%20%F0%9F%93%81%2Fx.csv"), "/tmp/Peña 📁/x.csv");
  EXPECT_EQ(decode_path_header("%2fhome%2fa%2Bb.csv"), "/home/a+b.csv");
  EXPECT_EQ(decode_path_header("/plain/path.csv"), "/plain/path.csv");
}

TEST(PathHeader, RefusesMalformedEncodings) {
  // After the cut-off and non-hex escapes come bytes that are not valid UTF-8: a lone lead byte, a
  // lead byte followed by "(", an encoded surrogate and an overlong "/". The final %00 would end
  // the path early in C file calls.
  for (const char* bad : {"%", "%2", "abc%zz", "%C3", "%C3%28", "%ED%A0%80", "%C0%AF", "%2Ftmp%00x"})
    EXPECT_THROW(decode_path_header(bad), PathHeaderError) << bad;
}

TEST(TextFileWrite, ChosenNonAsciiPathRoundTripsAndReplacesTheOldFile) {
  fs::path folder = fs::temp_directory_path() / ("korvane-fs-" + std::to_string(::getpid())) / "Peña 📁";
  fs::create_directories(folder);
  fs::path target = folder / "gimnasio-pena-finances.csv";
  {
    std::ofstream old(target, std::ios::binary);
    old << std::string(4096, 'x');  // longer than the new text: nothing of it may remain
  }
  SavedPathRegistry registry;
  registry.grant(target.string());

  // Encodes the path by hand, its leading slash first. The byte C3 gives the digits C (C3 >> 4)
  // and 3 (C3 & 15), so "%C3".
  std::string header = "%2F";
  for (unsigned char c : target.string().substr(1)) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      header.push_back(static_cast<char>(c));
    } else {
      header += '%';
      header += kHex[c >> 4];
      header += kHex[c & 15];
    }
  }
  std::string path = decode_path_header(header);
  registry.take(path);
  // The literal is split after the byte order mark because D is a hex digit. The mark and the CRLF
  // line ends must reach the file unchanged.
  const std::string csv = "\xEF\xBB\xBF" "Date,Description\r\n2026-01-15,Cuota ñandú\r\n";
  write_text_file(path, csv);
  EXPECT_EQ(read_all(target), csv);
  fs::remove_all(folder.parent_path());
}

TEST(TextFileWrite, ReportsAFolderThatDoesNotExist) {
  try {
    write_text_file("/nonexistent-korvane-folder/x.csv", "a");
    FAIL() << "expected a FileWriteError";
  } catch (const FileWriteError& error) {
    EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace korvane
