#pragma once
// How fast accounts may be made: a token bucket per client address and one for all addresses together.
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace korvane {

class SignupLimit {
 public:
  // Each bucket holds its number of sign-ups and refills at that number per window.
  struct Limits {
    int per_address = 30;
    // A local caller can connect from any loopback address: this is what bounds a flood.
    int overall = 60;
    long long window_ms = 5 * 60 * 1000;
  };
  using Clock = std::function<long long()>;  // milliseconds

  SignupLimit(Clock clock, Limits limits);

  // 0 when a sign-up from `address` may go ahead (it is counted), else the milliseconds until one may.
  long long admit(const std::string& address);

 private:
  struct Bucket {
    double tokens;
    long long at_ms;
  };
  double level(const Bucket& bucket, int capacity, long long now) const;
  void refill(Bucket& bucket, int capacity, long long now) const;
  long long wait_for(const Bucket& bucket, int capacity) const;
  void forget_full(long long now);

  Clock clock_;
  Limits limits_;
  std::mutex mutex_;
  Bucket overall_;
  std::map<std::string, Bucket> by_address_;
  long long last_sweep_ms_ = 0;
};

}  // namespace korvane
