// Token buckets that refill continuously, so a refused caller is told when the next sign-up is free.
#include "auth/signup_limit.hpp"

#include <algorithm>
#include <cmath>

namespace korvane {

// clock_ and limits_ have to be declared before overall_, because the shared bucket's start time
// is read through clock_ here. That bucket starts full.
SignupLimit::SignupLimit(Clock clock, Limits limits)
    : clock_(std::move(clock)), limits_(limits), overall_{static_cast<double>(limits.overall), clock_()} {}

// With 30 tokens per 300,000 ms, a bucket gains 0.0001 a millisecond: empty at first, it holds 1
// after 10 seconds and stops at 30.
double SignupLimit::level(const Bucket& bucket, int capacity, long long now) const {
  double per_ms = static_cast<double>(capacity) / static_cast<double>(std::max(1LL, limits_.window_ms));
  return std::min<double>(capacity, bucket.tokens + static_cast<double>(now - bucket.at_ms) * per_ms);
}

void SignupLimit::refill(Bucket& bucket, int capacity, long long now) const {
  bucket.tokens = level(bucket, capacity, now);
  bucket.at_ms = now;
}

// At 30 per 300,000 ms a token takes 10,000 ms, so a bucket holding 0.25 waits 7,500. Rounding up
// to at least 1 matters because `admit` reads 0 as leave to go ahead.
long long SignupLimit::wait_for(const Bucket& bucket, int capacity) const {
  if (bucket.tokens >= 1) return 0;
  if (capacity <= 0) return limits_.window_ms;
  double ms_per_token = static_cast<double>(limits_.window_ms) / capacity;
  return std::max(1LL, static_cast<long long>(std::ceil((1 - bucket.tokens) * ms_per_token)));
}

// A bucket that has filled up again is the same as none.
void SignupLimit::forget_full(long long now) {
  if (now - last_sweep_ms_ < 60'000) return;
  last_sweep_ms_ = now;
  std::erase_if(by_address_,
                [&](const auto& entry) { return level(entry.second, limits_.per_address, now) >= limits_.per_address; });
}

// Both buckets are brought up to date and asked before either pays, so a refused sign-up costs no
// token in either.
long long SignupLimit::admit(const std::string& address) {
  std::lock_guard lock(mutex_);
  long long now = clock_();
  forget_full(now);
  Bucket& mine = by_address_.try_emplace(address, Bucket{static_cast<double>(limits_.per_address), now}).first->second;
  refill(mine, limits_.per_address, now);
  refill(overall_, limits_.overall, now);
  long long wait = std::max(wait_for(mine, limits_.per_address), wait_for(overall_, limits_.overall));
  if (wait > 0) return wait;
  mine.tokens -= 1;
  overall_.tokens -= 1;
  return 0;
}

}  // namespace korvane
