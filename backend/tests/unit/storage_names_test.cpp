/*
 * Checks which object names and bucket ids are accepted, and how a content type is reduced to its
 * bare form. The names are tested as plain strings, without touching any storage.
 */
#include "storage/storage_names.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(StorageNames, OnlyPlainFolderPathsAreObjectNames) {
  for (const char* ok : {"3f1c0e9a-8b1d-4c55-9a51-0a7c2f6a9e11/avatar.png", "g/logo.png", "a/b/c_d-e.webp"}) {
    EXPECT_TRUE(valid_object_name(ok)) << ok;
  }
  // Dots are refused as whole path segments, and % is refused outright, so an encoded ".." does
  // not pass either.
  for (const char* bad : {"", "/abs.png", "a//b.png", "a/../b.png", "../b.png", "a/./b", "a/", "a\\b.png",
                          "a/b c.png", "a/%2e%2e/b", "a/b\n.png"}) {
    EXPECT_FALSE(valid_object_name(bad)) << bad;
  }
  // The letter itself is allowed, so the length is what gets this name refused.
  EXPECT_FALSE(valid_object_name(std::string(1025, 'a')));
  EXPECT_TRUE(valid_bucket_id("gym-logos"));
  EXPECT_FALSE(valid_bucket_id("../avatars"));
  EXPECT_FALSE(valid_bucket_id("Avatars"));
}

TEST(StorageNames, MediaTypeDropsParametersAndCase) {
  EXPECT_EQ(media_type(" Image/PNG ; charset=binary"), "image/png");
  EXPECT_EQ(media_type(""), "");
}

}  // namespace
}  // namespace korvane
