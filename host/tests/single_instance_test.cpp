/*
 * Checks which of several launches claim_instance treats as the first. Both sides run inside one
 * process on a fresh temporary folder, so a later claim with the same folder and id competes with
 * one still held in a local variable. Text from the later claim travels over a Unix socket named
 * after the id to the first claim's receiver, and dropping the first claim's lock ends it.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "handoff.h"
#include "single_instance.h"

namespace {

using korvane::platform::claim_instance;
using korvane::platform::InstanceClaim;
namespace fs = std::filesystem;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvane-instance-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string dir_;
  const std::string id_ = "com.bramblewicks.korvane.gym.desktop";
};

TEST_F(SingleInstance, SecondClaimHandsItsTextToTheFirstAndWaitsForIt) {
  std::mutex mutex;
  std::vector<std::string> received;
  InstanceClaim first = claim_instance(dir_, id_, "unused", [&](const std::string& message) {
    // The second claim blocks the test's thread until this receiver has run, so the receiver runs
    // on another thread and received needs the mutex.
    std::lock_guard lock(mutex);
    received.push_back(message);
  });
  ASSERT_EQ(first.outcome, InstanceClaim::Outcome::first) << first.error;
  EXPECT_TRUE(first.error.empty()) << first.error;

  std::vector<std::string> args{"/bin/app", "com.bramblewicks.korvane.gym.desktop://auth/callback?code=x"};
  std::string text = korvane::encode_handoff("/home/ana", args);
  InstanceClaim second = claim_instance(dir_, id_, text, [](const std::string&) { FAIL(); });
  EXPECT_EQ(second.outcome, InstanceClaim::Outcome::handed_off);
  EXPECT_EQ(second.lock, nullptr);
  {
    std::lock_guard lock(mutex);  // the hand-off returned only after the receiver ran
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], text);
  }

  // The lock must go before the next claim, which would otherwise hand its text over instead of
  // becoming first.
  first.lock.reset();  // released: the next launch is the first again
  EXPECT_FALSE(fs::exists(dir_ + "/" + id_ + ".sock"));
  InstanceClaim again = claim_instance(dir_, id_, "x", [](const std::string&) {});
  EXPECT_EQ(again.outcome, InstanceClaim::Outcome::first);
}

TEST_F(SingleInstance, LockHeldWithoutAListenerRunsAsAnOrdinaryInstance) {
  InstanceClaim first = claim_instance(dir_, id_, "x", [](const std::string&) {});
  ASSERT_EQ(first.outcome, InstanceClaim::Outcome::first);
  // The lock stays held while the socket path is gone, so the second claim can neither become
  // first nor connect.
  fs::remove(dir_ + "/" + id_ + ".sock");  // as before the first instance starts listening
  InstanceClaim second = claim_instance(dir_, id_, "y", [](const std::string&) {});
  EXPECT_EQ(second.outcome, InstanceClaim::Outcome::unreachable);
}

TEST_F(SingleInstance, MessagesWithoutTheTagAreAcknowledgedAndIgnored) {
  int calls = 0;
  InstanceClaim first = claim_instance(dir_, id_, "x", [&](const std::string&) { ++calls; });
  ASSERT_EQ(first.outcome, InstanceClaim::Outcome::first);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = dir_ + "/" + id_ + ".sock";
  // The struct starts zeroed and the copy stops one byte short, which keeps the path terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const char junk[12] = {'N', 'O', 'T', 'A', 'T', 'A', 'G', '!', 1, 0, 0, 0};
  ASSERT_EQ(write(fd, junk, sizeof junk), static_cast<ssize_t>(sizeof junk));
  unsigned char ack = 0;
  // Reading the answer first makes sure the junk has been dealt with before calls is checked.
  EXPECT_EQ(read(fd, &ack, 1), 1);
  close(fd);
  EXPECT_EQ(calls, 0);
  // The channel still serves real hand-offs afterwards.
  InstanceClaim second = claim_instance(dir_, id_, "ok", [](const std::string&) {});
  EXPECT_EQ(second.outcome, InstanceClaim::Outcome::handed_off);
  EXPECT_EQ(calls, 1);
}

}  // namespace
