#pragma once
// Slows repeated failed sign-ins per address and per client, with a short ceiling so the owner is never locked out for long.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace korvane {

class LoginThrottle {
 public:
  struct Rule {
    int free_failures;         // failures allowed before any wait
    long long max_wait_ms;     // the wait doubles per further failure up to this
  };
  using Clock = std::function<long long()>;  // milliseconds

  explicit LoginThrottle(Clock clock, long long forget_after_ms = 15 * 60 * 1000);

  // 0 when the attempt may go ahead, else the milliseconds to wait. An admitted attempt counts as a failure
  // at once, so parallel guesses are counted as they start; `succeeded` takes it back.
  long long admit(const std::vector<std::pair<std::string, Rule>>& keys);
  // The address's failures are forgotten; the client's count only loses this attempt.
  void succeeded(const std::string& address_key, const std::string& client_key);
  // Waits run from when a wrong password was answered, not from when it was tried.
  void failed(const std::vector<std::string>& keys);

 private:
  struct Record {
    int failures = 0;
    long long last_ms = 0;
  };
  void forget_stale(long long now);

  Clock clock_;
  long long forget_after_ms_;
  std::mutex mutex_;
  std::map<std::string, Record> records_;
  long long last_sweep_ms_ = 0;
};

}  // namespace korvane
