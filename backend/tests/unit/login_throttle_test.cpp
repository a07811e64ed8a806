// Failed sign-ins slow further guesses without locking the owner out for long.
#include "login_throttle.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class LoginThrottleTest : public ::testing::Test {
 protected:
  long long now = 1'000'000;
  LoginThrottle throttle{[this] { return now; }};
  const LoginThrottle::Rule address{3, 30'000};
  const LoginThrottle::Rule client{10, 30'000};
  std::vector<std::pair<std::string, LoginThrottle::Rule>> keys(const std::string& email = "a@x.test") {
    return {{"address:" + email, address}, {"client:127.0.0.1", client}};
  }
};

TEST_F(LoginThrottleTest, ParallelGuessesBeyondTheFreeOnesWait) {
  int admitted = 0;
  for (int i = 0; i < 100; ++i) admitted += throttle.admit(keys()) == 0;
  EXPECT_EQ(admitted, 3);
  EXPECT_GT(throttle.admit(keys()), 0);
}

TEST_F(LoginThrottleTest, WaitsDoubleAndStopAtTheCeiling) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(throttle.admit(keys()), 0);
  std::vector<long long> waits;
  for (int i = 0; i < 7; ++i) {
    waits.push_back(throttle.admit(keys()));
    now += waits.back();
    ASSERT_EQ(throttle.admit(keys()), 0);
  }
  EXPECT_EQ(waits, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
}

TEST_F(LoginThrottleTest, TheWaitRunsFromTheLastWrongAnswer) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(throttle.admit(keys()), 0);
  now += 5000;  // checking the passwords took this long
  throttle.failed({"address:a@x.test", "client:127.0.0.1"});
  EXPECT_EQ(throttle.admit(keys()), 1000);
}

TEST_F(LoginThrottleTest, SuccessClearsTheAddressAndFailuresAreForgottenLater) {
  for (int i = 0; i < 3; ++i) throttle.admit(keys());
  throttle.succeeded("address:a@x.test", "client:127.0.0.1");
  EXPECT_EQ(throttle.admit(keys()), 0);

  for (int i = 0; i < 5; ++i) throttle.admit(keys("b@x.test"));
  EXPECT_GT(throttle.admit(keys("b@x.test")), 0);
  now += 16 * 60 * 1000;
  EXPECT_EQ(throttle.admit(keys("b@x.test")), 0);
}

TEST_F(LoginThrottleTest, OneClientGuessingManyAddressesIsSlowedToo) {
  int admitted = 0;
  for (int i = 0; i < 40; ++i) admitted += throttle.admit(keys("user" + std::to_string(i) + "@x.test")) == 0;
  EXPECT_EQ(admitted, 10);
}

}  // namespace
}  // namespace korvane
