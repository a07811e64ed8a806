// One caller cannot hold more than its share of the database connections, whatever it sends.
#include "db/db_pool.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace korvane {
namespace {

TEST(ConnectionShares, ACallerAtItsShareWaitsWhileOthersStillGetConnections) {
  ConnectionShares shares(8, 2);
  EXPECT_TRUE(shares.try_take("user:hostile"));
  EXPECT_TRUE(shares.try_take("user:hostile"));
  EXPECT_FALSE(shares.try_take("user:hostile"));
  EXPECT_TRUE(shares.try_take("user:owner"));
  EXPECT_TRUE(shares.try_take("user:owner"));
  EXPECT_TRUE(shares.try_take(""));  // sign-ins draw on no caller's share
}

TEST(ConnectionShares, NobodyGetsMoreThanThePoolHas) {
  ConnectionShares shares(3, 2);
  for (const char* caller : {"user:a", "user:b", "user:c"}) ASSERT_TRUE(shares.try_take(caller));
  EXPECT_FALSE(shares.try_take("user:d"));
  EXPECT_FALSE(shares.try_take(""));
  shares.give_back("user:b");
  EXPECT_TRUE(shares.try_take("user:d"));
}

TEST(ConnectionShares, AWaitingCallerGoesOnOnceItsOwnRequestEnds) {
  ConnectionShares shares(8, 1);
  shares.take("user:hostile");
  std::thread second([&] { shares.take("user:hostile"); });
  EXPECT_TRUE(shares.try_take("user:owner"));
  shares.give_back("user:hostile");
  second.join();  // returns only once the first connection came back
  EXPECT_FALSE(shares.try_take("user:hostile"));
}

}  // namespace
}  // namespace korvane
