#pragma once
// Password hashing holds a core and 64 MiB for a while: at most a few run at once, the others queue in order.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace korvane {

// How many sign-in checks may wait for a place at the hashing gate: per caller (every app on the machine is one,
// so a gym's few devices signing in at once all fit), and all callers' together.
struct HashingWaits {
  std::size_t per_caller = 16;
  std::size_t overall = 64;
};

class HashingGate {
 public:
  enum class Kind {
    check,   // a sign-in's password against its stored hash
    create,  // a new password's hash: sign-ups and password changes
  };
  // `limit` at once. New hashes take at most a quarter of the places, so a burst of sign-ups leaves sign-ins most
  // of them, and checks leave one, so a flood of sign-ins never holds every place from sign-ups.
  explicit HashingGate(std::size_t limit, HashingWaits waits = {});

  // Blocks until this turn; new hashes get in in the order they arrived, checks too, except that checks of
  // known accounts go before checks of addresses without one. False, without waiting, for a check that would
  // wait beyond its caller's or everyone's bound.
  bool enter(Kind kind, const std::string& caller = {}, bool known = true);
  void leave(Kind kind);
  std::size_t waiting();

  // Held for one hash or check; false when the check was refused.
  class Turn {
   public:
    Turn(HashingGate& gate, Kind kind, const std::string& caller = {}, bool known = true)
        : gate_(gate), kind_(kind), entered_(gate_.enter(kind_, caller, known)) {}
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() {
      if (entered_) gate_.leave(kind_);
    }
    explicit operator bool() const { return entered_; }

   private:
    HashingGate& gate_;
    Kind kind_;
    bool entered_;
  };

 private:
  struct Lane {
    std::size_t limit;
    std::size_t running = 0;
  };
  Lane& lane(Kind kind) { return kind == Kind::check ? checks_ : creates_; }
  bool room(const Lane& lane) const { return running_ < limit_ && lane.running < lane.limit; }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t limit_;
  HashingWaits waits_;
  std::size_t running_ = 0;
  Lane checks_;
  Lane creates_;
  std::uint64_t arrivals_ = 0;
  // Waiting, in the order they go: (unknown account?, arrival) for checks, arrival for new hashes.
  std::set<std::pair<bool, std::uint64_t>> waiting_checks_;
  std::set<std::uint64_t> waiting_creates_;
  std::map<std::string, std::size_t> checks_waiting_by_caller_;
};

// The gate every password hash and check of the process passes: half the cores, at most eight (512 MiB).
HashingGate& password_hashing_gate();

}  // namespace korvane
