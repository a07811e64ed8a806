#pragma once
// Slows repeated failed sign-ins per account, and per client address only at a much higher bar, so guesses at
// one account never hold up another's sign-in and the owner is never locked out for long.
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace korvane {

class LoginThrottle {
 public:
  struct Rule {
    int free_failures;      // failures allowed before any wait
    long long max_wait_ms;  // the wait doubles per further failure up to this
  };
  struct Rules {
    Rule account{5, 30'000};
    // Every app on the machine and any proxy share one address: only a flood of guesses across many
    // accounts reaches this.
    Rule client{500, 30'000};
    long long window_ms = 15 * 60 * 1000;  // failures older than this are forgotten
  };
  using Clock = std::function<long long()>;  // milliseconds

  explicit LoginThrottle(Clock clock);
  LoginThrottle(Clock clock, Rules rules);

  // 0 when the attempt may go ahead, else the milliseconds to wait. An admitted attempt is held as in flight
  // until `settle`, so parallel guesses cannot all slip past the free ones.
  long long admit(const std::string& account, const std::string& client);
  // Only a wrong password counts; a right one clears the account's failures.
  void settle(const std::string& account, const std::string& client, bool succeeded);

 private:
  struct Record {
    int failures = 0;
    int in_flight = 0;
    long long first_ms = 0;  // the window's start
    long long last_ms = 0;   // the last wrong answer: the wait runs from here
  };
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
