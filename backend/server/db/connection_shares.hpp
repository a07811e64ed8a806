#pragma once
// Who gets the next free database connection when callers wait for one.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace korvane {

// When a caller counts as holding connections long, and for how long that is remembered.
struct LongHolds {
  std::chrono::steady_clock::duration hold = std::chrono::milliseconds(500);
  std::chrono::steady_clock::duration remembered = std::chrono::seconds(60);
};

// How many of the connections each caller may hold at once, and who goes next. A caller over its share waits
// for its own requests to finish while the rest serve everybody else; the share shrinks as more callers hold
// or wait, down to one. A freed connection goes to a caller holding none before one holding some, and among
// equals to the one served longest ago, so a caller with a queue of heavy requests cannot go again before a
// newcomer. The last `reserve` free connections go only to callers holding none that have not lately held one
// for long: callers with slow requests all holding one each would otherwise take those too.
class ConnectionShares {
 public:
  using Clock = std::chrono::steady_clock;

  ConnectionShares(std::size_t size, std::size_t share, std::size_t reserve = 0, LongHolds long_holds = {},
                   std::function<Clock::time_point()> now = Clock::now);
  // Blocks until `caller` is handed a connection; "" (sign-in, schema loads) is never limited and goes first.
  void take(const std::string& caller);
  // False, without waiting, when `take` would block.
  bool try_take(const std::string& caller);
  // `held_for`: how long the caller had this connection.
  void give_back(const std::string& caller, Clock::duration held_for = {});
  // Requests waiting for a connection.
  std::size_t waiting() const;

 private:
  struct Ticket {
    std::string caller;
    bool granted = false;
    std::condition_variable ready;
  };
  struct CallerState {
    std::size_t held = 0;
    std::size_t waiting = 0;
    std::uint64_t last_turn = 0;  // 0: not served since it last held or waited for nothing
  };

  // Waits in line for a connection; without `wait`, only takes one that is handed over at once.
  bool queue(const std::string& caller, bool wait);
  std::list<Ticket*>::iterator enqueue(Ticket& ticket);
  void withdraw(std::list<Ticket*>::iterator at);
  bool may_take(const std::string& caller, Clock::time_point now) const;
  bool held_long_lately(const std::string& caller, Clock::time_point now) const;
  std::size_t current_share() const;
  void hand_out();
  void forget_if_idle(const std::string& caller);

  mutable std::mutex mutex_;
  std::size_t size_;
  std::size_t free_;
  std::size_t share_;
  std::size_t reserve_;
  LongHolds long_holds_;
  std::function<Clock::time_point()> now_;
  std::uint64_t turns_ = 0;
  std::map<std::string, CallerState> callers_;  // those holding or waiting; "" is never kept
  std::list<Ticket*> queue_;                    // in arrival order
  std::map<std::string, Clock::time_point> long_holders_;  // until when each counts as one
};

}  // namespace korvane
