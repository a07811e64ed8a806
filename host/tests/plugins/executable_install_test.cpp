/*
 * Checks install_replacing against real files in a per-process temporary folder. Each test starts
 * with a fresh folder holding one old program of mode 0750, calls the installer, then inspects the
 * target's bytes and counts the folder's entries, so a staged file left behind shows up as an
 * extra entry.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "updater/executable_install.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("korvane-install-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    target_ = dir_ / "korvane-gym";
    std::ofstream(target_, std::ios::binary) << "old program";
    ::chmod(target_.c_str(), 0750);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::size_t entries() const {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++n;
    return n;
  }

  fs::path dir_, target_;
};

TEST_F(InstallTest, ReplacesTheFileKeepingItsModeAndLeavingNothingBehind) {
  struct stat before {};
  ASSERT_EQ(::stat(target_.c_str(), &before), 0);
  // A running program keeps the file it was started from.
  int running = ::open(target_.c_str(), O_RDONLY);
  ASSERT_GE(running, 0);

  // The explicit length 22 (11 bytes, the NUL, 10 bytes) keeps what follows the NUL; built from
  // the literal alone, the string would end at "new program".
  install_replacing(target_.string(), std::string("new program\0with bytes", 22));

  struct stat after {};
  ASSERT_EQ(::stat(target_.c_str(), &after), 0);
  EXPECT_EQ(read_all(target_), std::string("new program\0with bytes", 22));
  EXPECT_EQ(after.st_mode & 07777, 0750u);
  // The descriptor opened above keeps the old inode allocated, so the new file cannot receive the
  // same number by chance.
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced by rename, not rewritten in place";
  char old[32] = {};
  EXPECT_EQ(::pread(running, old, sizeof old, 0), 11);
  EXPECT_STREQ(old, "old program");
  ::close(running);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(InstallTest, RefusesATargetThatIsNotAnExistingFile) {
  EXPECT_THROW(install_replacing((dir_ / "absent").string(), "x"), InstallError);
  // A folder passes a bare existence check, so this case needs the installer to test for a file.
  fs::create_directory(dir_ / "folder");
  EXPECT_THROW(install_replacing((dir_ / "folder").string(), "x"), InstallError);
  EXPECT_EQ(read_all(target_), "old program");
  EXPECT_EQ(entries(), 2u);  // the program and the folder, no staged file
}

}  // namespace
}  // namespace korvane
