// Connections are handed to a waiting request, never grabbed, so a late arrival cannot slip past the queue.
#include "db/connection_shares.hpp"

#include <algorithm>
#include <tuple>

namespace korvane {

namespace {
// Past this many remembered long holders, the ones whose time is up are dropped.
constexpr std::size_t kLongHoldersBeforeSweep = 1024;
}  // namespace

ConnectionShares::ConnectionShares(std::size_t size, std::size_t share, std::size_t reserve, LongHolds long_holds,
                                   std::function<Clock::time_point()> now, WaitBounds bounds)
    : size_(size),
      free_(size),
      share_(std::max<std::size_t>(share, 1)),
      reserve_(std::min(reserve, size)),
      long_holds_(long_holds),
      now_(std::move(now)),
      bounds_(bounds) {}

// An entry whose time is up counts as absent, so correctness does not depend on when the sweep in
// `give_back` removes it.
bool ConnectionShares::held_long_lately(const std::string& caller, Clock::time_point now) const {
  auto it = long_holders_.find(caller);
  return it != long_holders_.end() && it->second > now;
}

// Borrowing needs a remembered brief hold, so a caller seen for the first time stays within its
// share. Comparing the caller's waiting count with the total shows whether anybody else waits; the
// gateway's own requests are in the total alone, so they stop borrowing too.
bool ConnectionShares::may_borrow(const std::string& caller, Clock::time_point now) const {
  if (free_ <= reserve_ || held_long_lately(caller, now)) return false;
  auto brief = brief_holders_.find(caller);
  if (brief == brief_holders_.end() || brief->second <= now) return false;
  auto it = callers_.find(caller);
  return it != callers_.end() && it->second.waiting == waiting_;
}

// With 16 connections and a share of 4, four callers may hold 4 each and eight may hold 2; with
// twenty the division gives 0, which is raised to 1.
std::size_t ConnectionShares::current_share() const {
  std::size_t callers = std::max<std::size_t>(callers_.size(), 1);
  return std::clamp<std::size_t>(size_ / callers, 1, share_);
}

// With a reserve of 4 and 4 connections free, a caller holding one waits, while one holding none
// takes a connection unless it held one long lately. Gateway work needs just a free connection.
bool ConnectionShares::may_take(const std::string& caller, Clock::time_point now) const {
  if (free_ == 0) return false;
  if (caller.empty()) return true;
  auto it = callers_.find(caller);
  std::size_t held = it == callers_.end() ? 0 : it->second.held;
  if (held >= current_share()) return may_borrow(caller, now);
  return free_ > reserve_ || (held == 0 && !held_long_lately(caller, now));
}

// Needs mutex_ held. Each round grants one ticket and ranks the rest again, because a grant
// changes what its caller holds and how many are free.
void ConnectionShares::hand_out() {
  const auto now = now_();
  for (;;) {
    Ticket* best = nullptr;
    std::tuple<bool, std::size_t, std::uint64_t> best_rank{};
    for (Ticket* t : queue_) {
      if (t->granted || !may_take(t->caller, now)) continue;
      const CallerState* state = t->caller.empty() ? nullptr : &callers_.at(t->caller);
      // Tuples compare from the left: gateway work first, then fewest held, then the oldest turn.
      // The strict comparison below leaves ties to the earlier arrival.
      std::tuple<bool, std::size_t, std::uint64_t> rank{state != nullptr, state ? state->held : 0,
                                                        state ? state->last_turn : 0};
      if (!best || rank < best_rank) best = t, best_rank = rank;
    }
    if (!best) return;
    // The counts move here and not in the woken thread, so the next round already sees this
    // connection as taken.
    --free_;
    --waiting_;
    best->granted = true;
    if (!best->caller.empty()) {
      auto& state = callers_.at(best->caller);
      ++state.held;
      --state.waiting;
      state.last_turn = ++turns_;
    }
    // Notified under the lock: the ticket lives on the waiting thread's stack, and that thread
    // needs the mutex before it can leave.
    best->ready.notify_one();
  }
}

std::list<ConnectionShares::Ticket*>::iterator ConnectionShares::enqueue(Ticket& ticket) {
  if (!ticket.caller.empty()) ++callers_[ticket.caller].waiting;
  ++waiting_;
  return queue_.insert(queue_.end(), &ticket);
}

void ConnectionShares::withdraw(std::list<Ticket*>::iterator at) {
  Ticket* ticket = *at;
  queue_.erase(at);
  // A granted ticket had its waiting counts lowered in `hand_out`; lowering them again would make
  // them wrong.
  if (ticket->granted) return;
  --waiting_;
  if (!ticket->caller.empty()) {
    --callers_.at(ticket->caller).waiting;
    forget_if_idle(ticket->caller);
  }
}

void ConnectionShares::forget_if_idle(const std::string& caller) {
  auto it = callers_.find(caller);
  if (it != callers_.end() && it->second.held == 0 && it->second.waiting == 0) callers_.erase(it);
}

// A newcomer joins the line before connections are handed out, so it competes with those already
// waiting even when one is free. The ticket is local, so its pointer has to leave queue_ before
// this returns.
ConnectionShares::Turn ConnectionShares::queue(const std::string& caller, bool wait, const WaitWatch& watch) {
  Ticket ticket;
  ticket.caller = caller;
  std::unique_lock lock(mutex_);
  auto at = enqueue(ticket);
  hand_out();
  Turn turn = Turn::granted;
  if (!ticket.granted) {
    // The count includes this ticket: with a bound of 32, the 33rd waiting request is turned away.
    std::size_t mine = caller.empty() ? 0 : callers_.at(caller).waiting;
    if (!wait) turn = Turn::timed_out;
    else if (!caller.empty() && mine > bounds_.per_caller) turn = Turn::caller_queue_full;
    else if (!caller.empty() && waiting_ > bounds_.overall) turn = Turn::queue_full;
    else turn = wait_for_turn(lock, ticket, watch);
  }
  withdraw(at);
  return turn;
}

// Entered and left with the lock held, but the watch's functions run without it, so a slow one
// does not hold up other callers. A grant can arrive during any of those gaps, which is why
// ticket.granted is read again after each.
ConnectionShares::Turn ConnectionShares::wait_for_turn(std::unique_lock<std::mutex>& lock, Ticket& ticket,
                                                       const WaitWatch& watch) {
  const auto until = Clock::now() + bounds_.longest;
  if (watch.queued) {
    std::size_t mine = ticket.caller.empty() ? 0 : callers_.at(ticket.caller).waiting;
    lock.unlock();
    watch.queued(mine);
    lock.lock();
  }
  Turn turn = Turn::granted;
  while (!ticket.granted) {
    auto now = Clock::now();
    if (now >= until) {
      turn = Turn::timed_out;
      break;
    }
    // Sleeps until the grant, the deadline or the next check, whichever comes first. An early
    // wake-up merely goes round the loop again.
    ticket.ready.wait_until(lock, std::min(until, now + bounds_.check_every));
    if (ticket.granted || !watch.abandoned) continue;
    lock.unlock();
    bool gone = watch.abandoned();
    lock.lock();
    if (gone && !ticket.granted) {
      turn = Turn::abandoned;
      break;
    }
  }
  if (watch.unqueued) {
    lock.unlock();
    watch.unqueued();
    lock.lock();
  }
  // Handed over while it was giving up: the connection is used after all, rather than passed on late.
  return ticket.granted ? Turn::granted : turn;
}

ConnectionShares::Turn ConnectionShares::take(const std::string& caller, const WaitWatch& watch) {
  return queue(caller, true, watch);
}

bool ConnectionShares::try_take(const std::string& caller) { return queue(caller, false, {}) == Turn::granted; }

// The hold is recorded before `hand_out` so that the caller's own next request is judged by it.
// After a 700 ms hold, with the default 500 ms limit, the caller can neither borrow nor use the
// reserve for 60 seconds; a brief hold in between does not lift that.
void ConnectionShares::give_back(const std::string& caller, Clock::duration held_for) {
  std::lock_guard lock(mutex_);
  ++free_;
  if (!caller.empty()) {
    const auto now = now_();
    bool held_long = held_for >= long_holds_.hold;
    auto& remembered = held_long ? long_holders_ : brief_holders_;
    if (remembered.size() >= kLongHoldersBeforeSweep) {
      std::erase_if(remembered, [&](const auto& holder) { return holder.second <= now; });
    }
    remembered[caller] = now + long_holds_.remembered;
    if (held_long) brief_holders_.erase(caller);
  }
  if (!caller.empty()) {
    auto it = callers_.find(caller);
    // The count is unsigned, so lowering it at 0 would wrap to a huge number.
    if (it != callers_.end() && it->second.held > 0) --it->second.held;
    forget_if_idle(caller);
  }
  hand_out();
}

std::size_t ConnectionShares::waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_;
}

}  // namespace korvane
