// Ticket queues, one per kind: a flood waits its turn without overtaking a caller of its kind that came first.
#include "auth/hashing_gate.hpp"

#include <algorithm>
#include <thread>

namespace korvane {

HashingGate::HashingGate(std::size_t limit)
    : limit_(std::max<std::size_t>(limit, 1)),
      checks_{std::max<std::size_t>(limit_ - 1, 1)},
      creates_{std::max<std::size_t>(limit_ / 4, 1)} {}

void HashingGate::enter(Kind kind) {
  std::unique_lock lock(mutex_);
  Lane& mine = lane(kind);
  auto ticket = mine.next_ticket++;
  changed_.wait(lock, [&] { return ticket == mine.serving && running_ < limit_ && mine.running < mine.limit; });
  ++mine.serving;
  ++mine.running;
  ++running_;
  changed_.notify_all();
}

void HashingGate::leave(Kind kind) {
  std::lock_guard lock(mutex_);
  --lane(kind).running;
  --running_;
  changed_.notify_all();
}

std::size_t HashingGate::waiting() {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(checks_.next_ticket - checks_.serving + creates_.next_ticket - creates_.serving);
}

HashingGate& password_hashing_gate() {
  static HashingGate gate(std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 8));
  return gate;
}

}  // namespace korvane
