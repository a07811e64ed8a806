#pragma once
// Password hashing holds a core and 64 MiB for a while: at most a few run at once, the others queue in order.
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace korvane {

class HashingGate {
 public:
  enum class Kind {
    check,   // a sign-in's password against its stored hash
    create,  // a new password's hash: sign-ups and password changes
  };

  // `limit` at once. New hashes take at most a quarter of the places, so a burst of sign-ups leaves sign-ins most
  // of them, and checks leave one, so a flood of sign-ins never holds every place from sign-ups.
  explicit HashingGate(std::size_t limit);

  // Blocks until this caller's turn; callers of one kind get in in the order they arrived.
  void enter(Kind kind);
  void leave(Kind kind);
  std::size_t waiting();

  // Held for one hash or check.
  class Turn {
   public:
    Turn(HashingGate& gate, Kind kind) : gate_(gate), kind_(kind) { gate_.enter(kind_); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { gate_.leave(kind_); }

   private:
    HashingGate& gate_;
    Kind kind_;
  };

 private:
  struct Lane {
    std::size_t limit;
    std::size_t running = 0;
    unsigned long long next_ticket = 0;
    unsigned long long serving = 0;
  };
  Lane& lane(Kind kind) { return kind == Kind::check ? checks_ : creates_; }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t limit_;
  std::size_t running_ = 0;
  Lane checks_;
  Lane creates_;
};

// The gate every password hash and check of the process passes: half the cores, at most eight (512 MiB).
HashingGate& password_hashing_gate();

}  // namespace korvane
