// Failed sign-ins slow further guesses at that account without locking anybody else out.
#include "auth/login_throttle.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

class LoginThrottleTest : public ::testing::Test {
 protected:
  long long now = 1'000'000;
  LoginThrottle throttle{[this] { return now; }, LoginThrottle::Rules{{3, 30'000}, {10, 30'000}, 15 * 60 * 1000}};
  const std::string client = "127.0.0.1";

  // One attempt that is let through and answered; false when it had to wait.
  bool attempt(const std::string& account, bool right) {
    if (throttle.admit(account, client) != 0) return false;
    throttle.settle(account, client, right);
    return true;
  }
  void fail_free_guesses(const std::string& account) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(attempt(account, false));
  }
};

TEST_F(LoginThrottleTest, ParallelGuessesBeyondTheFreeOnesWait) {
  int admitted = 0;
  for (int i = 0; i < 100; ++i) admitted += throttle.admit("a@x.test", client) == 0;
  EXPECT_EQ(admitted, 3);
}

TEST_F(LoginThrottleTest, WaitsDoubleAndStopAtTheCeiling) {
  fail_free_guesses("a@x.test");
  std::vector<long long> waits;
  for (int i = 0; i < 7; ++i) {
    waits.push_back(throttle.admit("a@x.test", client));
    now += waits.back();
    ASSERT_TRUE(attempt("a@x.test", false));
  }
  EXPECT_EQ(waits, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
}

TEST_F(LoginThrottleTest, TheWaitRunsFromTheLastWrongAnswer) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(throttle.admit("a@x.test", client), 0);
  now += 5000;  // checking the passwords took this long
  for (int i = 0; i < 3; ++i) throttle.settle("a@x.test", client, false);
  EXPECT_EQ(throttle.admit("a@x.test", client), 1000);
}

TEST_F(LoginThrottleTest, ARightPasswordAfterTheWaitGetsInAndClearsTheAccount) {
  fail_free_guesses("a@x.test");
  ASSERT_TRUE(attempt("a@x.test", false) == false);
  now += throttle.admit("a@x.test", client);
  ASSERT_TRUE(attempt("a@x.test", true));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(attempt("a@x.test", false)) << i;  // the free guesses are back
}

TEST_F(LoginThrottleTest, OnlyWrongPasswordsCount) {
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(attempt("a@x.test", true)) << i;
  fail_free_guesses("a@x.test");
}

TEST(LoginThrottle, GuessesAtOneAccountNeverSlowAnotherOnTheSameAddress) {
  long long now = 0;
  LoginThrottle throttle{[&now] { return now; }};
  int guesses = 0;
  for (int second = 0; second < 3600; ++second, now += 1000) {
    if (throttle.admit("victim@x.test", "127.0.0.1") == 0) {
      throttle.settle("victim@x.test", "127.0.0.1", false);
      ++guesses;
    }
    ASSERT_EQ(throttle.admit("bystander@x.test", "127.0.0.1"), 0) << second;
    throttle.settle("bystander@x.test", "127.0.0.1", true);
  }
  EXPECT_LT(guesses, 200);
}

TEST_F(LoginThrottleTest, OneClientGuessingManyAccountsIsSlowedAtTheHigherBar) {
  int admitted = 0;
  for (int i = 0; i < 40; ++i) admitted += attempt("user" + std::to_string(i) + "@x.test", false);
  EXPECT_EQ(admitted, 10);
}

TEST_F(LoginThrottleTest, FailuresAreForgottenAfterTheWindow) {
  fail_free_guesses("b@x.test");
  EXPECT_GT(throttle.admit("b@x.test", client), 0);
  now += 16 * 60 * 1000;
  fail_free_guesses("b@x.test");
}

}  // namespace
}  // namespace korvane
