// Failed sign-in counting with doubling waits.
#include "login_throttle.hpp"

#include <algorithm>

namespace korvane {

LoginThrottle::LoginThrottle(Clock clock, long long forget_after_ms)
    : clock_(std::move(clock)), forget_after_ms_(forget_after_ms) {}

// Sweeps at most once a minute; the caller must hold the mutex.
void LoginThrottle::forget_stale(long long now) {
  if (now - last_sweep_ms_ < 60'000) return;
  last_sweep_ms_ = now;
  std::erase_if(records_, [&](const auto& entry) { return now - entry.second.last_ms > forget_after_ms_; });
}

// Works in two passes: the first finds the longest wait over the keys, the second counts the
// attempt only if there is none, so refused attempts add nothing.
long long LoginThrottle::admit(const std::vector<std::pair<std::string, Rule>>& keys) {
  std::lock_guard lock(mutex_);
  long long now = clock_();
  forget_stale(now);
  long long wait = 0;
  for (const auto& [key, rule] : keys) {
    auto it = records_.find(key);
    if (it == records_.end()) continue;
    auto& r = it->second;
    // The sweep can lag, so a stale record is reset here too.
    if (now - r.last_ms > forget_after_ms_) r = Record{};
    int over = r.failures - rule.free_failures;
    if (over < 0) continue;
    // With free_failures 3, three failures need 1000 ms, four 2000 ms, five 4000 ms, up to
    // max_wait_ms. Capping the shift at 20 prevents overflow.
    long long needed = std::min(rule.max_wait_ms, 1000LL << std::min(over, 20));
    wait = std::max(wait, needed - (now - r.last_ms));
  }
  if (wait > 0) return wait;
  for (const auto& [key, rule] : keys) {
    auto& r = records_[key];
    ++r.failures;
    r.last_ms = now;
  }
  return 0;
}

void LoginThrottle::succeeded(const std::string& address_key, const std::string& client_key) {
  std::lock_guard lock(mutex_);
  records_.erase(address_key);
  auto it = records_.find(client_key);
  if (it != records_.end() && it->second.failures > 0) --it->second.failures;
}

// Only restarts the wait, since admit has already counted the failure.
void LoginThrottle::failed(const std::vector<std::string>& keys) {
  std::lock_guard lock(mutex_);
  long long now = clock_();
  for (const auto& key : keys) {
    auto it = records_.find(key);
    if (it != records_.end()) it->second.last_ms = now;
  }
}

}  // namespace korvane
