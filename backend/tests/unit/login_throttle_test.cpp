// Failed sign-ins slow further guesses by that caller at that account without locking anybody else out.
#include "auth/login_throttle.hpp"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Attempt = LoginThrottle::Attempt;

// The caller key is an address, a space and the page's origin. The default ends in the space
// because it has no origin, and that makes it a different caller from the same address with one.
Attempt at(const std::string& account, const std::string& caller = "127.0.0.1 ", bool trusted = false) {
  return {account, true, caller, trusted};
}
Attempt at_unknown(const std::string& address, const std::string& caller = "127.0.0.1 ") {
  return {address, false, caller, false};
}

// Three free guesses per caller at an account, twenty from all callers together, ten per caller at unknown ones.
LoginThrottle::Rules small_rules() {
  // In each pair the first number is how many failures are free and the second is the longest wait
  // in milliseconds.
  LoginThrottle::Rules rules;
  rules.caller = {3, 30'000};
  rules.account = {20, 30'000};
  rules.unknown_accounts = {10, 30'000};
  return rules;
}

class LoginThrottleTest : public ::testing::Test {
 protected:
  // The throttle reads this field through its clock function, so adding to it moves time on
  // without sleeping.
  long long now = 1'000'000;
  LoginThrottle throttle{[this] { return now; }, small_rules()};

  // One attempt that is let through and answered; false when it had to wait.
  bool attempt(const Attempt& a, bool right) {
    // admit() returns the milliseconds still to wait, with 0 meaning go ahead. Only an admitted
    // attempt is settled, so a refused one leaves no answer behind.
    if (throttle.admit(a) != 0) return false;
    throttle.settle(a, right);
    return true;
  }
  void fail_free_guesses(const Attempt& a) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(attempt(a, false));
  }
};

TEST_F(LoginThrottleTest, ParallelGuessesBeyondTheFreeOnesWait) {
  int admitted = 0;
  // Nothing is settled here, so admitted guesses have to count while their answers are still open.
  // If only settled failures counted, all 100 would get in.
  for (int i = 0; i < 100; ++i) admitted += throttle.admit(at("user:a")) == 0;
  EXPECT_EQ(admitted, 3);
}

TEST_F(LoginThrottleTest, WaitsDoubleAndStopAtTheCeiling) {
  fail_free_guesses(at("user:a"));
  std::vector<long long> waits;
  for (int i = 0; i < 7; ++i) {
    waits.push_back(throttle.admit(at("user:a")));
    // Moves to the exact end of the wait, where the next attempt must already be admitted. Each
    // further failure doubles the wait, and after 16000 the doubled 32000 is cut to 30000.
    now += waits.back();
    ASSERT_TRUE(attempt(at("user:a"), false));
  }
  EXPECT_EQ(waits, (std::vector<long long>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
}

TEST_F(LoginThrottleTest, TheWaitRunsFromTheLastWrongAnswer) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(throttle.admit(at("user:a")), 0);
  now += 5000;  // checking the passwords took this long
  for (int i = 0; i < 3; ++i) throttle.settle(at("user:a"), false);
  // Counted from admission, a wait of 1000 would have run out during the 5000 spent checking. It
  // is still whole because it starts when the wrong answer is settled.
  EXPECT_EQ(throttle.admit(at("user:a")), 1000);
}

TEST_F(LoginThrottleTest, ARightPasswordAfterTheWaitGetsInAndClearsTheCallersFailures) {
  fail_free_guesses(at("user:a"));
  ASSERT_FALSE(attempt(at("user:a"), false));
  now += throttle.admit(at("user:a"));
  ASSERT_TRUE(attempt(at("user:a"), true));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(attempt(at("user:a"), false)) << i;  // the free guesses are back
}

TEST_F(LoginThrottleTest, OnlyWrongPasswordsCount) {
  // Fifty is above both the caller's 3 and the account's 20, so a right answer must take back what
  // its admission counted.
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(attempt(at("user:a"), true)) << i;
  fail_free_guesses(at("user:a"));
}

// The guesser is held up at the account; the owner, coming as any other caller, is not.
TEST_F(LoginThrottleTest, ACallersGuessesNeverRefuseAnotherCallersRightPassword) {
  struct Case {
    const char* name;
    Attempt owner;
  };
  const std::string guesser = "127.0.0.1 ";
  for (const auto& c : {Case{"another address", at("user:v", "127.0.0.2 ")},
                        Case{"another page's origin", at("user:v", "127.0.0.1 https://app.example")},
                        Case{"a device of the account's", at("user:v", "device:d1", true)}}) {
    // The rows share one account, so a throttle kept between them would carry the guesser's
    // failures into the next row.
    LoginThrottle fresh{[this] { return now; }, small_rules()};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(fresh.admit(at("user:v", guesser)), 0) << c.name;
      fresh.settle(at("user:v", guesser), false);
    }
    EXPECT_GT(fresh.admit(at("user:v", guesser)), 0) << c.name;
    EXPECT_EQ(fresh.admit(c.owner), 0) << c.name;
    fresh.settle(c.owner, true);
    EXPECT_GT(fresh.admit(at("user:v", guesser)), 0) << c.name << ": the owner's sign-in does not free the guesser";
  }
}

TEST_F(LoginThrottleTest, ManyCallersTogetherMeetTheAccountsBarButNotItsOwnCallers) {
  // A caller that signed in to the account before, as the auth store remembers it.
  const auto app = at("user:v", "127.0.0.1 app://korvane", true);
  ASSERT_TRUE(attempt(app, true));
  int admitted = 0;
  for (int caller = 0; caller < 10; ++caller) {
    // Ten callers with three guesses each make 30, and no caller goes past its own free ones. The
    // stop at 20 therefore comes from the account's bar.
    for (int i = 0; i < 3; ++i) admitted += attempt(at("user:v", "127.0.0." + std::to_string(caller) + " "), false);
  }
  EXPECT_EQ(admitted, 20);
  EXPECT_GT(throttle.admit(at("user:v", "127.0.0.99 ")), 0) << "a caller that never failed";
  EXPECT_EQ(throttle.admit(at("user:other", "127.0.0.99 ")), 0) << "another account";
  EXPECT_EQ(throttle.admit(at("user:v", "device:d1", true)), 0) << "a device of the account's";
  EXPECT_EQ(throttle.admit(app), 0) << "a caller that signed in to it before";
}

TEST_F(LoginThrottleTest, ARightPasswordLeavesTheAccountsBarToTheOtherCallers) {
  // Twenty callers fail once each, which fills the account's bar while every one of them is far
  // from its own. The right password that follows must not empty it, or the last check would be
  // let in.
  for (int caller = 0; caller < 20; ++caller) ASSERT_TRUE(attempt(at("user:v", std::to_string(caller)), false));
  ASSERT_GT(throttle.admit(at("user:v", "owner")), 0);
  ASSERT_TRUE(attempt(at("user:v", "device:d1", true), true));
  EXPECT_GT(throttle.admit(at("user:v", "someone else")), 0);
}

TEST(LoginThrottle, GuessesAtOneAccountNeverSlowAnotherOnTheSameAddress) {
  long long now = 0;
  // No rules are passed, so this runs on the defaults and not on small_rules().
  LoginThrottle throttle{[&now] { return now; }};
  int guesses = 0;
  // One hour in steps of a second. Both accounts are tried by the same caller, so a count kept per
  // caller alone would hold up the bystander as well.
  for (int second = 0; second < 3600; ++second, now += 1000) {
    if (throttle.admit(at("user:victim")) == 0) {
      throttle.settle(at("user:victim"), false);
      ++guesses;
    }
    ASSERT_EQ(throttle.admit(at("user:bystander")), 0) << second;
    throttle.settle(at("user:bystander"), true);
  }
  EXPECT_LT(guesses, 200);
}

TEST_F(LoginThrottleTest, OneCallerGuessingAtUnknownAddressesIsSlowedAtTheHigherBarOnlyThere) {
  int admitted = 0;
  // Each address is new and fails at most once, so the three free guesses per address never run
  // out. What stops the caller at 10 is its count over unknown addresses together.
  for (int i = 0; i < 40; ++i) admitted += attempt(at_unknown("email:user" + std::to_string(i) + "@x.test"), false);
  EXPECT_EQ(admitted, 10);
  EXPECT_GT(throttle.admit(at_unknown("email:fresh@x.test")), 0);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(attempt(at("user:known"), true)) << i;
  EXPECT_TRUE(attempt(at("user:known"), false)) << "a known account's own count starts at nought";
}

TEST_F(LoginThrottleTest, GuessesAtOneUnknownAddressWaitLikeAtAnAccount) {
  fail_free_guesses(at_unknown("email:nobody@x.test"));
  // Three failures reach the address's own bar well before the caller's ten, and the first wait is
  // the same 1000 as at a known account.
  EXPECT_EQ(throttle.admit(at_unknown("email:nobody@x.test")), 1000);
}

TEST_F(LoginThrottleTest, FailuresAreForgottenAfterTheWindow) {
  fail_free_guesses(at("user:b"));
  EXPECT_GT(throttle.admit(at("user:b")), 0);
  // 16 minutes is 960,000 ms. Had only the wait run out and not the count, the first new failure
  // would bring a longer wait and the second guess would be refused.
  now += 16 * 60 * 1000;
  fail_free_guesses(at("user:b"));
}

}  // namespace
}  // namespace korvane
