/*
 * Exercises the stored notification answer through real files under a temporary data folder. The
 * store() helper builds a new NotificationPermissionStore on each call, so an answer seen by
 * load() has to come from the file and not from an object that remembers the save before it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "notification/permission_store.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class PermissionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test's name keep tests apart when they run in parallel processes. The
    // folder is removed but not created, so a test starts in the state of a first launch.
    data_home_ = fs::temp_directory_path() / ("korvane-perm-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(data_home_);
  }
  void TearDown() override { fs::remove_all(data_home_); }

  NotificationPermissionStore store() const {
    return NotificationPermissionStore(
        NotificationPermissionStore::file_in(data_home_.string(), "com.bramblewicks.korvane.gym.desktop"));
  }

  fs::path data_home_;
};

TEST_F(PermissionStoreTest, KeepsTheFileInTheApplicationsDataFolder) {
  EXPECT_EQ(store().file(),
            (data_home_ / "com.bramblewicks.korvane.gym.desktop" / "notification-permission.json").string());
}

TEST_F(PermissionStoreTest, IsUndecidedUntilAnAnswerIsSaved) {
  EXPECT_EQ(store().load(), std::nullopt);
  store().save(NotificationPermission::granted);  // creates the missing folders
  EXPECT_EQ(store().load(), NotificationPermission::granted);
  store().save(NotificationPermission::denied);
  EXPECT_EQ(store().load(), NotificationPermission::denied);
  std::size_t files = 0;
  for ([[maybe_unused]] auto& entry : fs::directory_iterator(fs::path(store().file()).parent_path())) ++files;
  EXPECT_EQ(files, 1u);  // no temporary left beside it
}

TEST_F(PermissionStoreTest, ReadsADamagedFileAsUndecided) {
  // The inputs go from broken syntax to valid JSON of the wrong shape, type or word. Each must
  // read as no answer, without an exception.
  for (const char* damaged : {"", "{", "[]", "{\"permission\": 1}", "{\"permission\": \"maybe\"}"}) {
    fs::create_directories(fs::path(store().file()).parent_path());
    std::ofstream(store().file(), std::ios::trunc) << damaged;
    EXPECT_EQ(store().load(), std::nullopt) << damaged;
  }
  // The last damaged file is still in place, so this save has to replace it.
  store().save(NotificationPermission::granted);
  EXPECT_EQ(store().load(), NotificationPermission::granted);
}

TEST_F(PermissionStoreTest, ReportsAFolderItCannotCreate) {
  fs::create_directories(data_home_);
  // A plain file occupies the name of the application's folder, so creating the folder fails even
  // for a privileged user.
  std::ofstream(data_home_ / "com.bramblewicks.korvane.gym.desktop") << "a file, not a folder";
  EXPECT_THROW(store().save(NotificationPermission::granted), PermissionStoreError);
}

}  // namespace
}  // namespace korvane
