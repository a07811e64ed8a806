// Which open connection gives way to a new one when the gateway is full.
#include "http/connection_slots.hpp"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <map>
#include <string_view>

namespace korvane {

ConnectionSlots::ConnectionSlots(std::size_t max, Clock::duration realtime_quiet, Clock::duration write_stall)
    : max_(std::max<std::size_t>(max, 1)), realtime_quiet_(realtime_quiet), write_stall_(write_stall) {}

std::list<ConnectionSlots::Slot*>* ConnectionSlots::list_of(Stage stage, bool listening) {
  switch (stage) {
    case Stage::awaiting_request:
      return &unproductive_;
    case Stage::closing:
      return &closing_;
    case Stage::kept_alive:
      return &kept_;
    case Stage::realtime:
      return listening ? &listening_ : &unproductive_;
    case Stage::queued:
      return &queued_;
    case Stage::writing:
      return &writing_;
    case Stage::working:
      return nullptr;
  }
  return nullptr;
}

bool ConnectionSlots::reserve(Clock::time_point now, Clock::duration patience) {
  std::unique_lock lock(mutex_);
  auto until = now + patience;
  for (;;) {
    if (open_ < max_) {
      ++open_;
      return true;
    }
    bool reading = false;
    if (Slot* victim = pick(now, reading)) {
      // The victim's own thread releases its count once it has closed; until then the cap is briefly exceeded.
      evict(*victim);
      ++open_;
      return true;
    }
    // Only a connection whose request waits unread is sure to move on soon: it works, answers or falls idle.
    if (!reading || now >= until) return false;
    // A connection that read part of a request and waits for more says nothing: look again shortly.
    changed_.wait_until(lock, std::min(until, now + std::chrono::milliseconds(10)));
    now = Clock::now();
  }
}

ConnectionSlots::Slot* ConnectionSlots::pick(Clock::time_point now, bool& reading) {
  auto idle = [&reading](Slot* s) {
    bool unread = s->has_unread && s->has_unread();
    reading = reading || unread;
    return !unread;
  };
  if (!closing_.empty()) return closing_.front();
  for (Slot* s : unproductive_) {
    if (idle(s)) return s;
  }
  if (Slot* s = anonymous_past_share(); s && idle(s)) return s;
  Slot* crowded = nullptr;
  for (Slot* s : queued_) {
    if (!crowded || s->queued_with > crowded->queued_with) crowded = s;
  }
  if (crowded) return crowded;
  // Requests piled up unread behind an answer nobody takes do not make it work.
  for (Slot* s : writing_) {
    if (now - s->wrote_at >= write_stall_) return s;
  }
  for (Slot* s : listening_) {
    if (now - s->heard_at >= realtime_quiet_ && idle(s)) return s;
  }
  for (Slot* s : kept_) {
    if (idle(s)) return s;
  }
  return nullptr;
}

ConnectionSlots::Slot* ConnectionSlots::anonymous_past_share() {
  // A page that only listens to public channels needs few sockets; the app's own are signed in.
  const std::size_t overall = std::max<std::size_t>(1, max_ / 8), per_caller = std::max<std::size_t>(1, max_ / 16);
  std::map<std::string_view, std::pair<std::size_t, Slot*>> by_caller;  // count, oldest
  std::size_t total = 0;
  for (Slot* s : listening_) {
    if (s->anonymous_caller.empty()) continue;
    ++total;
    auto& [count, oldest] = by_caller[s->anonymous_caller];
    if (count++ == 0) oldest = s;
  }
  const std::pair<std::size_t, Slot*>* fullest = nullptr;
  for (const auto& [caller, entry] : by_caller) {
    if (!fullest || entry.first > fullest->first) fullest = &entry;
  }
  if (!fullest || (total <= overall && fullest->first <= per_caller)) return nullptr;
  return fullest->second;
}

void ConnectionSlots::release() {
  std::lock_guard lock(mutex_);
  --open_;
  changed_.notify_all();
}

void ConnectionSlots::move(Slot& slot, Stage stage, bool listening) {
  auto* to = slot.evicted ? nullptr : list_of(stage, listening);
  if (to != slot.in) {
    if (slot.in) slot.in->erase(slot.at);
    if (to) slot.at = to->insert(to->end(), &slot);
    slot.in = to;
  }
  slot.stage = stage;
  slot.listening = listening;
  changed_.notify_all();
}

void ConnectionSlots::enter(Slot& slot, Stage stage) {
  std::lock_guard lock(mutex_);
  move(slot, stage, slot.listening);
}

void ConnectionSlots::queue(Slot& slot, std::size_t caller_waiting) {
  std::lock_guard lock(mutex_);
  slot.queued_with = caller_waiting;
  move(slot, Stage::queued, slot.listening);
}

void ConnectionSlots::wrote(Slot& slot, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  slot.wrote_at = now;
  move(slot, Stage::writing, slot.listening);
}

bool ConnectionSlots::evicted(const Slot& slot) {
  std::lock_guard lock(mutex_);
  return slot.evicted;
}

void ConnectionSlots::heard(Slot& slot, bool listening, Clock::time_point now, std::string anonymous_caller) {
  std::lock_guard lock(mutex_);
  slot.anonymous_caller = std::move(anonymous_caller);
  move(slot, Stage::realtime, listening);
  slot.heard_at = now;
}

void ConnectionSlots::evict(Slot& slot) {
  bool stuck_writing = slot.stage == Stage::writing;
  slot.evicted = true;
  move(slot, Stage::closing, slot.listening);
  auto& end = stuck_writing && slot.abort ? slot.abort : slot.close;
  if (end) end();
}

ConnectionSlot::ConnectionSlot(ConnectionSlots& slots, int fd) : slots_(slots), fd_(fd) {
  // Only the reading half: a connection's thread may have taken a whole request off the socket an instant
  // before it was chosen, and then it still writes that answer; an idle one sees its read end and closes.
  slot_.close = [fd] { ::shutdown(fd, SHUT_RD); };
  slot_.abort = [fd] { ::shutdown(fd, SHUT_RDWR); };
  slot_.has_unread = [fd] {
    int pending = 0;
    return ioctl(fd, FIONREAD, &pending) == 0 && pending > 0;
  };
  enter(ConnectionSlots::Stage::awaiting_request);
}

bool ConnectionSlot::abandoned() {
  if (slots_.evicted(slot_)) return true;
  pollfd peer{fd_, POLLRDHUP, 0};
  return ::poll(&peer, 1, 0) > 0 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

ConnectionSlot::~ConnectionSlot() {
  leave();
  slots_.release();
}

}  // namespace korvane
