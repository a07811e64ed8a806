/*
 * Tests signature checking with keys and signatures that the minisign tool creates in a temporary
 * folder. The suite's setup makes two key pairs, "release" and "other", and signs one package with
 * the release key in both the prehashed and the legacy format. The tests read those files, change
 * one part in memory and pass the result to verify_minisign or MinisignPublicKey::parse. Since the
 * files are shared by the whole suite, a test must not write to them. Refusals are matched by a
 * part of the error text, which shows which check stopped the input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sodium.h>
#include <unistd.h>

#include "updater/minisign_verify.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_all(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void run(const std::string& command) {
  // ASSERT_EQ leaves just this function on failure, so the caller goes on; the command in the
  // message shows which step broke.
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

std::string base64(const std::string& bytes) {
  // The length from sodium counts the terminating NUL: 74 bytes give 100 characters plus one, and
  // the last is dropped below.
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

// Line numbers start at 0, and in a signature file they are: 0 the untrusted comment, 1 the
// signature, 2 the trusted comment, 3 the signature over that comment. Each line is written back
// with "\n", and an index past the end changes nothing.
std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
  std::istringstream in(text);
  std::string out, current;
  for (std::size_t i = 0; std::getline(in, current); ++i) out += (i == index ? line : current) + "\n";
  return out;
}

std::string line_of(const std::string& text, std::size_t index) {
  std::istringstream in(text);
  std::string current;
  for (std::size_t i = 0; std::getline(in, current); ++i)
    if (i == index) return current;
  return {};
}

// Keys and signatures made by the minisign tool itself, once for the suite.
class MinisignTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // sodium_init returns 1 when the library is already set up, so just a negative result is a
    // failure.
    ASSERT_GE(sodium_init(), 0);
    dir_ = fs::temp_directory_path() / ("korvane-minisign-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string tool = KORVANE_MINISIGN;
    // The -W option makes keys without a password, so neither creating them nor signing stops to
    // ask for one.
    for (const char* name : {"release", "other"})
      run(tool + " -G -W -p '" + (dir_ / (std::string(name) + ".pub")).string() + "' -s '" +
          (dir_ / (std::string(name) + ".key")).string() + "'");
    // The first literal is split because E is a hex digit: "\x7fELF" would read 7fE as a single
    // escape.
    package_ = std::string("\x7f" "ELF korvane-gym 0.2.0\n") + std::string(100'000, '\x5a');
    write_all(dir_ / "package", package_);
    const std::string signer = tool + " -S -s '" + (dir_ / "release.key").string() + "' -m '" +
                               (dir_ / "package").string() + "' -t 'korvane-gym 0.2.0 linux-x86_64'";
    // Both signatures cover the same package, so -x gives each its own file; -l below selects the
    // legacy format.
    run(signer + " -x '" + (dir_ / "prehashed.minisig").string() + "'");
    run(signer + " -l -x '" + (dir_ / "legacy.minisig").string() + "'");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static std::string text(const char* name) { return read_all(dir_ / name); }
  static MinisignPublicKey key(const char* name) { return MinisignPublicKey::parse(text(name)); }

  // Passes when a SignatureError containing error_part is thrown. Parsing the key happens inside
  // the try as well, so a broken key file shows up as a wrong message and not as the expected
  // refusal.
  static void expect_refused(const std::string& signature, const std::string& data, const std::string& error_part,
                             const char* key_file = "release.pub") {
    try {
      verify_minisign(key(key_file), signature, data);
      ADD_FAILURE() << "verified, expected: " << error_part;
    } catch (const SignatureError& error) {
      EXPECT_NE(std::string(error.what()).find(error_part), std::string::npos) << error.what();
    }
  }

  static inline fs::path dir_;
  static inline std::string package_;
};

TEST_F(MinisignTest, SignatureFilesAreAsExpected) {
  // Two Base64 characters carry 12 bits, enough to tell the algorithms apart: "ED" (45 44 hex)
  // starts "RU" and "Ed" (45 64 hex) starts "RW". Without this check a tool with other defaults
  // could leave one format untested.
  EXPECT_EQ(line_of(text("prehashed.minisig"), 1).substr(0, 2), "RU")
      << "minisign -S should make a prehashed (ED) signature";
  EXPECT_EQ(line_of(text("legacy.minisig"), 1).substr(0, 2), "RW") << "minisign -l should make a legacy (Ed) one";
}

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignaturesInFileAndBase64Form) {
  for (const char* signature_file : {"prehashed.minisig", "legacy.minisig"}) {
    std::string signature = text(signature_file);
    EXPECT_EQ(verify_minisign(key("release.pub"), signature, package_), "korvane-gym 0.2.0 linux-x86_64");
    // The setting's form: Base64 of the whole key file; manifests carry the signature likewise.
    // (Its length varies: the key id in the file's comment line is printed without leading zeros.)
    std::string key_setting = base64(text("release.pub"));
    EXPECT_EQ(verify_minisign(MinisignPublicKey::parse(key_setting), base64(signature), package_),
              "korvane-gym 0.2.0 linux-x86_64")
        << signature_file;
  }
}

TEST_F(MinisignTest, RefusesATamperedPackage) {
  for (const char* signature_file : {"prehashed.minisig", "legacy.minisig"}) {
    std::string tampered = package_;
    // One flipped bit in the middle keeps the length, while the appended "x" below keeps the
    // signed bytes as a prefix; both must fail.
    tampered[tampered.size() / 2] ^= 0x01;
    expect_refused(text(signature_file), tampered, "does not match the file");
    expect_refused(text(signature_file), package_ + "x", "does not match the file");
  }
}

TEST_F(MinisignTest, RefusesASignatureOfAnotherKey) {
  expect_refused(text("prehashed.minisig"), package_, "was made with key", "other.pub");
}

TEST_F(MinisignTest, RefusesASignatureWhoseKeyIdWasForgedToMatch) {
  // The signature names the other key's id, but was made by the release key.
  std::string signature = text("prehashed.minisig");
  std::string other_key_line = line_of(text("other.pub"), 1);
  // A key line decodes to 2 algorithm bytes, 8 key id bytes and a 32-byte key, 42 in all; a
  // signature line has the same first 10 bytes and then a 64-byte signature, 74 in all.
  unsigned char key_bytes[42], sig_bytes[74];
  std::size_t length = 0;
  ASSERT_EQ(sodium_base642bin(key_bytes, sizeof key_bytes, other_key_line.data(), other_key_line.size(), nullptr,
                              &length, nullptr, sodium_base64_VARIANT_ORIGINAL), 0);
  std::string sig_line = line_of(signature, 1);
  ASSERT_EQ(sodium_base642bin(sig_bytes, sizeof sig_bytes, sig_line.data(), sig_line.size(), nullptr, &length,
                              nullptr, sodium_base64_VARIANT_ORIGINAL), 0);
  // Bytes 2 to 9 are the key id. With the id copied over, the comparison of ids passes and the
  // signature itself has to be what fails.
  std::copy(key_bytes + 2, key_bytes + 10, sig_bytes + 2);
  std::string forged = replace_line(signature, 1, base64(std::string(reinterpret_cast<char*>(sig_bytes), 74)));
  expect_refused(forged, package_, "does not match the file", "other.pub");
}

TEST_F(MinisignTest, RefusesATamperedTrustedComment) {
  for (const char* signature_file : {"prehashed.minisig", "legacy.minisig"}) {
    // The package and its signature stay intact here, so the refusal has to come from the second
    // signature, the one covering the trusted comment.
    std::string tampered = replace_line(text(signature_file), 2, "trusted comment: korvane-gym 9.9.9 linux-x86_64");
    expect_refused(tampered, package_, "trusted comment's signature does not verify");
  }
}

TEST_F(MinisignTest, RefusesMalformedSignaturesAndKeys) {
  std::string signature = text("prehashed.minisig");
  // Each input is meant to get past the earlier checks and stop at the one named. For example, 74
  // times 'A' has the right length but no known algorithm, while "ED" plus 40 bytes has a known
  // algorithm but 42 bytes in place of 74.
  struct Case {
    std::string signature;
    const char* error_part;
  } cases[] = {
      {"", "four lines"},
      {"not*base64", "not valid Base64"},
      {"untrusted comment: x\nRUabc\n", "four lines"},
      {replace_line(signature, 1, "%%%"), "signature line is not valid Base64"},
      {replace_line(signature, 1, base64(std::string(74, 'A'))), "unknown signature algorithm"},
      {replace_line(signature, 1, base64("ED" + std::string(40, 'A'))), "wrong length"},
      {replace_line(signature, 2, "untrusted comment: moved"), "four lines"},
      {replace_line(signature, 3, base64(std::string(10, 'A'))), "comment signature has the wrong length"},
  };
  for (const Case& c : cases) expect_refused(c.signature, package_, c.error_part);

  // The last two keys separate length from algorithm: "Ed" plus 8 bytes lacks the 32-byte key, and
  // "Xy" plus 40 bytes has the full 42 bytes but an unknown algorithm.
  for (const std::string& bad_key : {std::string(""), std::string("untrusted comment: k\n"),
                                    "untrusted comment: k\n" + base64("Ed" + std::string(8, 'i')) + "\n",
                                    "untrusted comment: k\n" + base64("Xy" + std::string(40, 'k')) + "\n"})
    EXPECT_THROW(MinisignPublicKey::parse(bad_key), SignatureError) << bad_key;
}

}  // namespace
}  // namespace korvane
