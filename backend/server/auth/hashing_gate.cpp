// Queues ordered by arrival, checks of known accounts first: a flood waits its turn behind those who came before.
#include "auth/hashing_gate.hpp"

#include <algorithm>
#include <thread>

namespace korvane {

// Limits concurrent password hashing with one mutex, one condition variable and a queue for each
// kind of work. A caller takes an arrival number, waits until it heads its queue and both its lane
// and the whole gate have room, then must call leave with the same kind. With a limit of 8, checks
// get 7 places and new hashes 2; with a limit of 1, both lanes share the single place.
HashingGate::HashingGate(std::size_t limit, HashingWaits waits)
    : limit_(std::max<std::size_t>(limit, 1)),
      waits_(waits),
      checks_{std::max<std::size_t>(limit_ - 1, 1)},
      creates_{std::max<std::size_t>(limit_ / 4, 1)} {}

bool HashingGate::enter(Kind kind, const std::string& caller, bool known) {
  std::unique_lock lock(mutex_);
  Lane& mine = lane(kind);
  auto arrival = arrivals_++;
  if (kind == Kind::create) {
    waiting_creates_.insert(arrival);
    changed_.wait(lock, [&] { return *waiting_creates_.begin() == arrival && room(mine); });
    waiting_creates_.erase(waiting_creates_.begin());
  } else {
    // False sorts before true, so a known account arriving as number 9 goes ahead of an unknown
    // one numbered 3.
    std::pair<bool, std::uint64_t> key{!known, arrival};
    bool at_once = room(mine) && (waiting_checks_.empty() || key < *waiting_checks_.begin());
    auto& by_caller = checks_waiting_by_caller_[caller];
    if (!at_once && (by_caller >= waits_.per_caller || waiting_checks_.size() >= waits_.overall)) {
      // The lookup above created a zero entry for a new caller; removing it keeps refused callers
      // from growing the map.
      if (by_caller == 0) checks_waiting_by_caller_.erase(caller);
      return false;
    }
    ++by_caller;
    waiting_checks_.insert(key);
    changed_.wait(lock, [&] { return *waiting_checks_.begin() == key && room(mine); });
    waiting_checks_.erase(waiting_checks_.begin());
    if (--checks_waiting_by_caller_[caller] == 0) checks_waiting_by_caller_.erase(caller);
  }
  ++mine.running;
  ++running_;
  // The next in line may have room too, and it rechecks its condition only when woken.
  changed_.notify_all();
  return true;
}

void HashingGate::leave(Kind kind) {
  std::lock_guard lock(mutex_);
  --lane(kind).running;
  --running_;
  changed_.notify_all();
}

std::size_t HashingGate::waiting() {
  std::lock_guard lock(mutex_);
  return waiting_checks_.size() + waiting_creates_.size();
}

HashingGate& password_hashing_gate() {
  // hardware_concurrency may return 0, which the clamp raises to 1; 6 threads give 3 places.
  static HashingGate gate(std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 8));
  return gate;
}

}  // namespace korvane
