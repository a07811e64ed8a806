/*
 * Checks asset lookup against a fixture table and, for the failure cases, small hand-built ones. A
 * request path becomes a key, the key finds a stored slot, and the slot's bytes are decompressed
 * into the response; the tests look at these stages separately and together. Expected bodies are
 * read from KORVANE_FIXTURE_DIR, so the table has to be built from the same files.
 */
#include <gtest/gtest.h>

#include <sodium.h>

#include <fstream>
#include <sstream>

#include "asset_lookup.h"

namespace korvane {
// A const object at namespace scope has internal linkage by default, so extern is needed to reach
// the one definition.
extern const EmbeddedTable kFixtureTable;
}

namespace {

using korvane::AssetResponse;
using korvane::kFixtureTable;

// `/guide/` loses its slash and lands on `/guide/index.html`, while `/members/42/` matches no file
// and gets the entry page.
TEST(AssetLookup, ResolvesPathsThroughTheFallbacks) {
  struct Case {
    const char* request;
    const char* key;
  };
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/about", "/about.html"},           // path + ".html"
      {"/about/", "/about.html"},          // one trailing slash dropped first
      {"/guide", "/guide/index.html"},     // path + "/index.html"
      {"/guide/", "/guide/index.html"},
      {"/members", "/index.html"},         // a front-end route: the entry page
      {"/members/42/", "/index.html"},
      {"/assets/main-AbC12345.js", "/assets/main-AbC12345.js"},
      {"assets/main-AbC12345.js", "/assets/main-AbC12345.js"},
      {"/assets/%C3%9Cn%C3%AFcode%20lazy-Zz9.js", "/assets/Ünïcode lazy-Zz9.js"},
      {"/%61ssets/main-AbC12345.js", "/assets/main-AbC12345.js"},
      {"/assets/%ZZ", "/index.html"},      // a broken escape stays literal
  };
  for (const Case& c : cases) EXPECT_EQ(korvane::resolve_asset_key(kFixtureTable, c.request), c.key) << c.request;
}

TEST(AssetLookup, ServesDecompressedBytesWithTheirContentType) {
  struct Case {
    const char* request;
    const char* type;
    const char* file;
  };
  const Case cases[] = {
      {"/", "text/html", "index.html"},
      {"/members", "text/html", "index.html"},
      {"/assets/main-AbC12345.js", "text/javascript", "assets/main-AbC12345.js"},
      {"/assets/index-XyZ98765.css", "text/css", "assets/index-XyZ98765.css"},
      {"/icon.svg", "image/svg+xml", "icon.svg"},
  };
  for (const Case& c : cases) {
    AssetResponse response = korvane::lookup_asset(kFixtureTable, c.request);
    ASSERT_EQ(response.status, AssetResponse::Status::ok) << c.request;
    EXPECT_EQ(response.content_type, c.type) << c.request;
    std::ifstream in(std::string(KORVANE_FIXTURE_DIR) + "/" + c.file, std::ios::binary);
    std::stringstream plain;
    plain << in.rdbuf();
    EXPECT_EQ(response.body, plain.str()) << c.request;
  }
}

// Digests are recomputed from the decompressed bytes, because a browser hashes the script text
// itself when it checks a `'sha256-...'` source.
TEST(AssetLookup, ScriptDigestsAreSha256OfEveryScriptsPlainBytes) {
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < kFixtureTable.slot_count; ++i) {
    const korvane::EmbeddedFile& file = kFixtureTable.slots[i];
    if (!file.key.ends_with(".js")) continue;
    std::string plain;
    ASSERT_TRUE(korvane::decompress_embedded(file, plain));
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(plain.data()), plain.size());
    // 32 digest bytes make 44 base64 characters plus a NUL, 45 in all, so 64 is enough.
    char base64[64];
    sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    expected.push_back("'sha256-" + std::string(base64) + "'");
  }
  // Only the expected list is sorted here, so the table itself must hold its digests in sorted
  // order.
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> actual(kFixtureTable.script_digests,
                                  kFixtureTable.script_digests + kFixtureTable.script_digest_count);
  // Without a fixed count, two empty lists would also compare equal.
  EXPECT_EQ(actual.size(), 2u);
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(kFixtureTable.page_digest_count, 0u);
}

TEST(AssetLookup, EveryKeyIsFoundExactlyAndOthersAreNot) {
  for (std::size_t i = 0; i < kFixtureTable.slot_count; ++i) {
    std::string_view key = kFixtureTable.slots[i].key;
    // Compares addresses: the search must return this very slot, not one with equal content.
    EXPECT_EQ(korvane::find_embedded(kFixtureTable, key), &kFixtureTable.slots[i]) << key;
  }
  // Unlike resolve_asset_key, the search applies no fallback: case matters and the leading slash
  // is required.
  EXPECT_EQ(korvane::find_embedded(kFixtureTable, "/INDEX.html"), nullptr);
  EXPECT_EQ(korvane::find_embedded(kFixtureTable, "index.html"), nullptr);
}

// The hand-built table has a single slot, so `/` resolves to `/index.html` and meets the garbage.
// The second lookup shows that this failure does not spoil the next request.
TEST(AssetLookup, UndecodableStoredBytesFailOnlyThatRequest) {
  static const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
  static const korvane::EmbeddedFile slots[] = {{"/index.html", garbage, sizeof garbage}};
  static const std::uint32_t displacements[] = {0};
  const korvane::EmbeddedTable table{slots, 1, displacements, 1, nullptr, 0, nullptr, 0};
  EXPECT_EQ(korvane::lookup_asset(table, "/").status, AssetResponse::Status::corrupt);
  EXPECT_EQ(korvane::lookup_asset(kFixtureTable, "/").status, AssetResponse::Status::ok);
}

// With zero slots even the entry page fallback has nothing to return, and the null pointers must
// not be read.
TEST(AssetLookup, EmptyTableFindsNothing) {
  const korvane::EmbeddedTable table{nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0};
  EXPECT_EQ(korvane::lookup_asset(table, "/").status, AssetResponse::Status::not_found);
}

}  // namespace
