// Failed sign-in counting with doubling waits, per account and caller, per account and per caller at unknown ones.
#include "auth/login_throttle.hpp"

#include <algorithm>

namespace korvane {

LoginThrottle::LoginThrottle(Clock clock) : LoginThrottle(std::move(clock), Rules{}) {}

LoginThrottle::LoginThrottle(Clock clock, Rules rules) : clock_(std::move(clock)), rules_(rules) {}

void LoginThrottle::forget_stale(long long now) {
  if (now - last_sweep_ms_ < 60'000) return;
  last_sweep_ms_ = now;
  std::erase_if(records_, [&](const auto& entry) {
    return entry.second.in_flight == 0 && now - entry.second.first_ms > rules_.window_ms;
  });
}

LoginThrottle::Record* LoginThrottle::find(const std::string& key, long long now) {
  auto it = records_.find(key);
  if (it == records_.end()) return nullptr;
  auto& r = it->second;
  if (now - r.first_ms > rules_.window_ms) {
    r.failures = 0;
    r.first_ms = now;
  }
  return &r;
}

long long LoginThrottle::wait_for(Record* record, const Rule& rule, long long now) const {
  if (!record) return 0;
  int over = record->failures + record->in_flight - rule.free_failures;
  if (over < 0) return 0;
  // Attempts still being checked have no answer to wait from yet: the next one waits for them.
  if (record->failures < rule.free_failures) return 1;
  long long needed = std::min(rule.max_wait_ms, 1000LL << std::min(over, 20));
  return std::max(0LL, needed - (now - record->last_ms));
}

// The first counter is always the caller's own at the account; the length prefix keeps every pair apart. The
// same counters for `admit` and `settle`, whatever happened in between, so no attempt stays in flight.
std::vector<LoginThrottle::Counter> LoginThrottle::counters(const Attempt& attempt) const {
  std::vector<Counter> out{
      {"pair:" + std::to_string(attempt.account.size()) + ":" + attempt.account + attempt.caller, &rules_.caller, true}};
  if (!attempt.known) {
    out.push_back({"unknown-by:" + attempt.caller, &rules_.unknown_accounts, true});
  } else {
    out.push_back({"account:" + attempt.account, &rules_.account, !attempt.trusted});
  }
  return out;
}

long long LoginThrottle::admit(const Attempt& attempt) {
  std::lock_guard lock(mutex_);
  long long now = clock_();
  forget_stale(now);
  auto keys = counters(attempt);
  long long wait = 0;
  for (const auto& c : keys) {
    if (c.binding) wait = std::max(wait, wait_for(find(c.key, now), *c.rule, now));
  }
  if (wait > 0) return wait;
  for (const auto& c : keys) {
    auto [it, fresh] = records_.try_emplace(c.key);
    if (fresh) it->second.first_ms = now;
    ++it->second.in_flight;
  }
  return 0;
}

void LoginThrottle::settle(const Attempt& attempt, bool succeeded) {
  std::lock_guard lock(mutex_);
  long long now = clock_();
  auto keys = counters(attempt);
  for (const auto& c : keys) {
    auto it = records_.find(c.key);
    if (it == records_.end()) continue;
    auto& r = it->second;
    r.in_flight = std::max(0, r.in_flight - 1);
    if (!succeeded) {
      ++r.failures;
      r.last_ms = now;
    }
  }
  // The account's shared count stays: a right password here says nothing about who else is guessing.
  if (succeeded) {
    auto it = records_.find(keys.front().key);
    if (it != records_.end()) {
      it->second.failures = 0;
      if (it->second.in_flight == 0) records_.erase(it);
    }
  }
}

void LoginThrottle::withdraw(const Attempt& attempt) {
  std::lock_guard lock(mutex_);
  for (const auto& c : counters(attempt)) {
    auto it = records_.find(c.key);
    if (it != records_.end()) it->second.in_flight = std::max(0, it->second.in_flight - 1);
  }
}

}  // namespace korvane
