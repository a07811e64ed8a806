/*
 * Tests parse_update_manifest on the two accepted layouts, one with a "platforms" object keyed by
 * platform name and one with the address and signature at the top level. Good manifests are
 * compared field by field with the UpdateRelease that comes back. Bad ones run through a table,
 * where each row gives a manifest and a part of the ManifestError text it must produce.
 */
#include <gtest/gtest.h>

#include <cctype>

#include "updater/update_manifest.h"

namespace korvane {
namespace {

// Two platforms are listed, so taking the first entry would give the Windows address and fail.
TEST(UpdateManifest, ReadsThePlatformsShapeForThisPlatform) {
  UpdateRelease release = parse_update_manifest(R"({
    "version": "0.2.0",
    "notes": "## Fixes\n- faster sync",
    "pub_date": "2026-12-01T10:00:00Z",
    "platforms": {
      "windows-x86_64": {"url": "https://u.example/win.exe", "signature": "c2lnLXdpbg=="},
      "linux-x86_64": {"url": "https://u.example/korvane-gym", "signature": "c2lnLWxpbnV4"}
    }
  })", "linux-x86_64");
  EXPECT_EQ(release.version, SemanticVersion::parse("0.2.0"));
  EXPECT_EQ(release.version_text, "0.2.0");
  EXPECT_EQ(release.notes, "## Fixes\n- faster sync");
  EXPECT_EQ(release.pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(release.url, "https://u.example/korvane-gym");
  // The signature is handed on exactly as written in the manifest, still encoded.
  EXPECT_EQ(release.signature, "c2lnLWxpbnV4");
}

TEST(UpdateManifest, ReadsTheTopLevelShapeWithOptionalFieldsAbsent) {
  UpdateRelease release =
      parse_update_manifest(R"({"version": "1.0.0-rc.1", "url": "http://127.0.0.1:9/p", "signature": "s"})",
                            "linux-x86_64");
  EXPECT_EQ(release.version_text, "1.0.0-rc.1");
  // The two absent fields differ: missing notes become an empty text, while a missing pub_date
  // stays nullopt.
  EXPECT_EQ(release.notes, "");
  EXPECT_EQ(release.pub_date, std::nullopt);
  EXPECT_EQ(release.url, "http://127.0.0.1:9/p");
  EXPECT_EQ(release.signature, "s");
}

// A row's what serves as its label and, with punctuation replaced, as its test name; error_part is
// searched for anywhere in the message.
struct BadManifest {
  const char* what;
  const char* json;
  const char* error_part;
};

void PrintTo(const BadManifest& c, std::ostream* out) { *out << c.what; }

class BadManifests : public ::testing::TestWithParam<BadManifest> {};

TEST_P(BadManifests, AreRefusedNamingTheProblem) {
  try {
    parse_update_manifest(GetParam().json, "linux-x86_64");
    FAIL() << "accepted " << GetParam().what;
  } catch (const ManifestError& error) {
    // Another exception type would not be caught here and would fail the test, so even a bad
    // version has to surface as a ManifestError.
    EXPECT_NE(std::string(error.what()).find(GetParam().error_part), std::string::npos) << error.what();
  }
}

// Rows keep the rest of the manifest valid where they can, so that the message points at the one
// fault. A manifest with a Windows entry alone must be refused, not fall back to that entry's
// address.
INSTANTIATE_TEST_SUITE_P(
    Table, BadManifests,
    ::testing::Values(
        BadManifest{"not json", "<html>", "not valid JSON"},
        BadManifest{"an array", "[]", "expected a JSON object"},
        BadManifest{"no version", R"({"url": "https://x/p", "signature": "s"})", "missing \"version\""},
        BadManifest{"a numeric version", R"({"version": 2, "url": "https://x/p", "signature": "s"})",
                    "\"version\" must be a string"},
        BadManifest{"a bad version", R"({"version": "2.0", "url": "https://x/p", "signature": "s"})",
                    "invalid version \"2.0\""},
        BadManifest{"no url", R"({"version": "2.0.0", "signature": "s"})", "missing \"url\""},
        BadManifest{"no signature", R"({"version": "2.0.0", "url": "https://x/p"})", "missing \"signature\""},
        BadManifest{"an empty signature", R"({"version": "2.0.0", "url": "https://x/p", "signature": ""})",
                    "\"signature\" is empty"},
        BadManifest{"a file url", R"({"version": "2.0.0", "url": "file:///tmp/p", "signature": "s"})",
                    "must be an http or https address"},
        BadManifest{"notes not text", R"({"version": "2.0.0", "notes": [], "url": "https://x/p", "signature": "s"})",
                    "\"notes\" must be a string"},
        BadManifest{"platforms not an object", R"({"version": "2.0.0", "platforms": []})",
                    "\"platforms\" must be an object"},
        BadManifest{"another platform only",
                    R"({"version": "2.0.0", "platforms": {"windows-x86_64": {"url": "https://x/p", "signature": "s"}}})",
                    "no release for platform \"linux-x86_64\""},
        BadManifest{"platform entry without signature",
                    R"({"version": "2.0.0", "platforms": {"linux-x86_64": {"url": "https://x/p"}}})",
                    "missing \"signature\" for platform \"linux-x86_64\""},
        BadManifest{"platform entry not an object", R"({"version": "2.0.0", "platforms": {"linux-x86_64": "x"}})",
                    "must be an object"}),
    [](const ::testing::TestParamInfo<BadManifest>& info) {
      std::string name = info.param.what;
      // GoogleTest names allow no spaces, so "a file url" becomes "a_file_url". Labels must still
      // differ after this replacement, because duplicate names are rejected.
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace korvane
