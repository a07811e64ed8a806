// Failed sign-in counting with doubling waits, per account and per client address.
#include "auth/login_throttle.hpp"

#include <algorithm>

namespace korvane {
namespace {

std::string account_key(const std::string& account) { return "account:" + account; }
std::string client_key(const std::string& client) { return "client:" + client; }

}  // namespace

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

long long LoginThrottle::admit(const std::string& account, const std::string& client) {
  std::lock_guard lock(mutex_);
  long long now = clock_();
  forget_stale(now);
  auto a = account_key(account), c = client_key(client);
  long long wait = std::max(wait_for(find(a, now), rules_.account, now), wait_for(find(c, now), rules_.client, now));
  if (wait > 0) return wait;
  for (const auto& key : {a, c}) {
    auto [it, fresh] = records_.try_emplace(key);
    if (fresh) it->second.first_ms = now;
    ++it->second.in_flight;
  }
  return 0;
}

void LoginThrottle::settle(const std::string& account, const std::string& client, bool succeeded) {
  std::lock_guard lock(mutex_);
  long long now = clock_();
  for (const auto& key : {account_key(account), client_key(client)}) {
    auto it = records_.find(key);
    if (it == records_.end()) continue;
    auto& r = it->second;
    r.in_flight = std::max(0, r.in_flight - 1);
    if (!succeeded) {
      ++r.failures;
      r.last_ms = now;
    }
  }
  if (succeeded) {
    auto it = records_.find(account_key(account));
    if (it != records_.end()) {
      it->second.failures = 0;
      if (it->second.in_flight == 0) records_.erase(it);
    }
  }
}

}  // namespace korvane
