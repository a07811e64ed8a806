/*
 * Pins down how SemanticVersion parses, orders and prints versions. Order is checked on neighbours
 * in an ascending list, and bad input must raise a VersionError that quotes it.
 */
#include <gtest/gtest.h>

#include "updater/semantic_version.h"

namespace korvane {
namespace {

TEST(SemanticVersion, OrdersByPrecedence) {
  // Each entry is lower than the next.
  const char* ascending[] = {"0.1.3",       "0.1.4-alpha", "0.1.4-alpha.1", "0.1.4-alpha.beta", "0.1.4-beta",
                             "0.1.4-beta.2", "0.1.4-beta.11", "0.1.4-rc.1",   "0.1.4",            "0.1.10",
                             "0.2.0",        "1.0.0",        "10.0.0"};
  // Neighbouring pairs carry the rules: beta.2 is below beta.11 because numbers are not compared
  // as text, alpha.1 is below alpha.beta because numbers precede words, and rc.1 is below the
  // plain 0.1.4.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    SemanticVersion lower = SemanticVersion::parse(ascending[i]);
    SemanticVersion higher = SemanticVersion::parse(ascending[i + 1]);
    EXPECT_LT(lower, higher) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(higher, lower) << ascending[i + 1] << " > " << ascending[i];
  }
}

TEST(SemanticVersion, IgnoresBuildMetadataInTheOrder) {
  EXPECT_EQ(SemanticVersion::parse("1.2.3+linux.5"), SemanticVersion::parse("1.2.3"));
  // Build metadata is ignored when comparing but kept for printing, so equal versions can have
  // different texts.
  EXPECT_EQ(SemanticVersion::parse("1.2.3-rc.1+b7").to_string(), "1.2.3-rc.1+b7");
}

TEST(SemanticVersion, RefusesTextThatIsNotAVersion) {
  // The last entry exceeds 64 bits and must be refused, not wrapped to a smaller number.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b",
                          "1.2.3-01", "1.2.3+", "1.2.3-a b", " 1.2.3", "99999999999999999999.0.0"}) {
    try {
      SemanticVersion::parse(bad);
      ADD_FAILURE() << "accepted \"" << bad << "\"";
    } catch (const VersionError& error) {
      EXPECT_NE(std::string(error.what()).find(std::string("\"") + bad + "\""), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace korvane
