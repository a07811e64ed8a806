// Sign-ups refill over the window, per address and for everybody together.
#include "auth/signup_limit.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class SignupLimitTest : public ::testing::Test {
 protected:
  // The limiter's clock reads this field, so a test moves time by adding milliseconds to it. It is
  // declared before the limiter because members are initialised in that order.
  long long now = 5'000'000;
  // Three per address and five in all per minute.
  SignupLimit limit{[this] { return now; }, SignupLimit::Limits{3, 5, 60'000}};

  int admitted(const std::string& address, int tries) {
    int n = 0;
    // A zero from admit means admitted. Any other result is the wait in milliseconds.
    for (int i = 0; i < tries; ++i) n += limit.admit(address) == 0;
    return n;
  }
};

TEST_F(SignupLimitTest, ABurstBeyondTheBucketIsRefusedUntilTheTimeItNames) {
  EXPECT_EQ(admitted("127.0.0.1", 10), 3);
  long long wait = limit.admit("127.0.0.1");
  // Three sign-ups per 60,000 ms come back one every 20,000 ms.
  EXPECT_EQ(wait, 20'000);
  // One millisecond short of the wait must still be refused, and the next one admitted.
  now += wait - 1;
  EXPECT_GT(limit.admit("127.0.0.1"), 0);
  now += 1;
  EXPECT_EQ(limit.admit("127.0.0.1"), 0);
  EXPECT_GT(limit.admit("127.0.0.1"), 0) << "one sign-up came back, not the bucket";
}

TEST_F(SignupLimitTest, OneAddressLeavesOthersTheirsUntilTheOverallBucketIsEmpty) {
  EXPECT_EQ(admitted("127.0.0.2", 10), 3);
  // Three of the overall five are gone, so a second address gets two although its own bucket holds
  // three.
  EXPECT_EQ(admitted("127.0.0.3", 10), 2);
  EXPECT_GT(limit.admit("127.0.0.4"), 0) << "an address that never signed up";
  // 60,000 ms divided by five is 12,000 ms.
  now += 12'000;  // one sign-up's worth of the overall bucket
  EXPECT_EQ(limit.admit("127.0.0.4"), 0);
}

TEST_F(SignupLimitTest, ARefusalTakesNothingFromTheOtherBucket) {
  // 47 of these 50 tries are refused. Had they drawn on the overall bucket, nothing would be left
  // for the second address.
  EXPECT_EQ(admitted("127.0.0.2", 50), 3);
  EXPECT_EQ(admitted("127.0.0.3", 2), 2) << "the refusals of the first address used none of the overall bucket";
}

TEST_F(SignupLimitTest, AQuietAddressIsFullAgainAfterTheWindow) {
  EXPECT_EQ(admitted("127.0.0.1", 3), 3);
  now += 60'000;
  EXPECT_EQ(admitted("127.0.0.1", 10), 3);
}

}  // namespace
}  // namespace korvane
