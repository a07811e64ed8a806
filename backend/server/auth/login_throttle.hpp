#pragma once
// Slows repeated failed sign-ins per account and caller together, so one caller's guesses never refuse another
// caller's right password; all callers together meet a much higher bar per account, which the account's own
// callers (a device of its, or a caller that signed in to it rightly of late) do not.
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace korvane {

class LoginThrottle {
 public:
  struct Rule {
    int free_failures;      // failures allowed before any wait
    long long max_wait_ms;  // the wait doubles per further failure up to this
  };
  struct Rules {
    Rule caller{5, 30'000};  // one caller at one account
    // Every caller without a device of the account's together: what bounds guessing from callers made up
    // for the purpose (any loopback address or Origin will do), high enough that reaching it takes many.
    Rule account{100, 30'000};
    // One caller at addresses without an account: never slows a sign-in to an account that exists.
    Rule unknown_accounts{500, 30'000};
    long long window_ms = 15 * 60 * 1000;  // failures older than this are forgotten
  };
  struct Attempt {
    std::string account;  // the account's id, or the looked-up form of an address without one
    bool known = false;   // an account exists
    std::string caller;
    // The caller is the account's own (a device cookie, or a right sign-in of late): only its own failures slow it.
    bool trusted = false;
  };
  using Clock = std::function<long long()>;  // milliseconds

  explicit LoginThrottle(Clock clock);
  LoginThrottle(Clock clock, Rules rules);

  // 0 when the attempt may go ahead, else the milliseconds to wait. An admitted attempt is held as in flight
  // until `settle`, so parallel guesses cannot all slip past the free ones.
  long long admit(const Attempt& attempt);
  // Only a wrong password counts; a right one clears the caller's failures at the account.
  void settle(const Attempt& attempt, bool succeeded);
  // An admitted attempt that was never checked: it counts for nothing.
  void withdraw(const Attempt& attempt);

 private:
  struct Record {
    int failures = 0;
    int in_flight = 0;
    long long first_ms = 0;  // the window's start
    long long last_ms = 0;   // the last wrong answer: the wait runs from here
  };
  struct Counter {
    std::string key;
    const Rule* rule;
    bool binding;  // its wait applies to this attempt; it counts the attempt either way
  };
  std::vector<Counter> counters(const Attempt& attempt) const;
  long long wait_for(Record* record, const Rule& rule, long long now) const;
  Record* find(const std::string& key, long long now);
  void forget_stale(long long now);

  Clock clock_;
  Rules rules_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
  long long last_sweep_ms_ = 0;
};

}  // namespace korvane
