/*
 * Writes, reads and removes stored files in a temporary folder, and checks what is left on disk.
 * Each test makes its own StorageFiles on the fixture's root, which is cleared before and after.
 */
#include "storage/storage_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace korvane {
namespace {

class StorageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    root = std::filesystem::temp_directory_path() / ("korvane-storage-test-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::filesystem::path root;
};

TEST_F(StorageFilesTest, WritesReadsAndRemovesWholeVersions) {
  StorageFiles files(root);
  const std::string version = "0b6f3c1e-2f4d-4a8b-9c1d-5e6f7a8b9c0d";
  // The length is given because the data contains a NUL, where a plain C string would end.
  std::string data("\x89PNG\0binary", 11);
  ASSERT_TRUE(files.write(version, data));
  EXPECT_EQ(files.read(version), data);
  // No .part file may remain beside the finished one after a write.
  EXPECT_FALSE(std::filesystem::exists(root / "objects" / (version + ".part")));
  files.remove(version);
  EXPECT_FALSE(files.read(version));
}

TEST_F(StorageFilesTest, NamesThatAreNotVersionsNeverReachTheDisk) {
  StorageFiles files(root / "inner");
  // From the objects folder under inner, the first name would climb to a file directly in root.
  // The last two are near misses: one character short, and a slash in place of a dash.
  for (const char* bad : {"../../escape", "", "0b6f3c1e-2f4d-4a8b-9c1d-5e6f7a8b9c0", "0b6f3c1e/2f4d-4a8b-9c1d-5e6f7a8b9c0d"}) {
    EXPECT_FALSE(files.write(bad, "x")) << bad;
    EXPECT_FALSE(files.read(bad)) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace korvane
