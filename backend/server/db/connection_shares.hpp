#pragma once
// Who gets the next free database connection when callers wait for one.
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace korvane {

// How many of the connections each caller may hold at once, and who goes next. A caller over its share waits
// for its own requests to finish while the rest serve everybody else; the share shrinks as more callers hold
// or wait, down to one. A freed connection goes to a caller holding none before one holding some, and among
// equals to the one served longest ago, so a caller with a queue of heavy requests cannot go again before a
// newcomer. The last `reserve` free connections go only to callers holding none.
class ConnectionShares {
 public:
  ConnectionShares(std::size_t size, std::size_t share, std::size_t reserve = 0);
  // Blocks until `caller` is handed a connection; "" (sign-in, schema loads) is never limited and goes first.
  void take(const std::string& caller);
  // False, without waiting, when `take` would block.
  bool try_take(const std::string& caller);
  void give_back(const std::string& caller);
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
  bool may_take(const std::string& caller) const;
  std::size_t current_share() const;
  void hand_out();
  void forget_if_idle(const std::string& caller);

  mutable std::mutex mutex_;
  std::size_t size_;
  std::size_t free_;
  std::size_t share_;
  std::size_t reserve_;
  std::uint64_t turns_ = 0;
  std::map<std::string, CallerState> callers_;  // those holding or waiting; "" is never kept
  std::list<Ticket*> queue_;                    // in arrival order
};

}  // namespace korvane
