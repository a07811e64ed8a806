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

// How many requests may wait for a connection, and for how long.
struct WaitBounds {
  std::size_t per_caller = 32;  // one caller's requests waiting at once
  std::size_t overall = 256;    // every caller's together
  std::chrono::steady_clock::duration longest = std::chrono::seconds(15);
  // How often a waiting request asks whether it is still wanted.
  std::chrono::steady_clock::duration check_every = std::chrono::milliseconds(50);
};

// What a request that must wait tells its transport, and asks it while it waits.
struct WaitWatch {
  std::function<void(std::size_t caller_waiting)> queued;  // it waits, as one of this many of its caller's
  std::function<void()> unqueued;                          // it no longer waits
  std::function<bool()> abandoned;                         // its client is gone, or its connection was closed
};

// How many of the connections each caller may hold at once, and who goes next. A caller over its share waits
// for its own requests to finish while the rest serve everybody else; the share shrinks as more callers hold
// or wait, down to one. A freed connection goes to a caller holding none before one holding some, and among
// equals to the one served longest ago, so a caller with a queue of heavy requests cannot go again before a
// newcomer. The last `reserve` free connections go only to callers holding none that have not lately held one
// for long: callers with slow requests all holding one each would otherwise take those too. While nobody else
// waits, a caller whose connections of late all came back soon may use free ones beyond its share, never the
// reserve: the app's parallel reads are not held to its share of an idle pool.
class ConnectionShares {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Turn {
    granted,
    caller_queue_full,  // the caller already has as many requests waiting as it may
    queue_full,         // as many requests as may wait already do
    timed_out,
    abandoned,
  };

  ConnectionShares(std::size_t size, std::size_t share, std::size_t reserve = 0, LongHolds long_holds = {},
                   std::function<Clock::time_point()> now = Clock::now, WaitBounds bounds = {});
  // Waits until `caller` is handed a connection, within the wait bounds; "" (the gateway's own work) is never
  // limited and goes first.
  Turn take(const std::string& caller, const WaitWatch& watch = {});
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
  Turn queue(const std::string& caller, bool wait, const WaitWatch& watch);
  Turn wait_for_turn(std::unique_lock<std::mutex>& lock, Ticket& ticket, const WaitWatch& watch);
  std::list<Ticket*>::iterator enqueue(Ticket& ticket);
  void withdraw(std::list<Ticket*>::iterator at);
  bool may_take(const std::string& caller, Clock::time_point now) const;
  bool held_long_lately(const std::string& caller, Clock::time_point now) const;
  bool may_borrow(const std::string& caller, Clock::time_point now) const;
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
  WaitBounds bounds_;
  std::size_t waiting_ = 0;  // tickets not yet granted
  std::uint64_t turns_ = 0;
  std::map<std::string, CallerState> callers_;  // those holding or waiting; "" is never kept
  std::list<Ticket*> queue_;                    // in arrival order
  std::map<std::string, Clock::time_point> long_holders_;  // until when each counts as one
  std::map<std::string, Clock::time_point> brief_holders_;  // gave a connection back soon: until when it counts
};

}  // namespace korvane
