#pragma once
// The gateway's open connections and how far each has come, so a full gateway closes one that does no work.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>

namespace korvane {

class ConnectionSlots {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Stage {
    working,           // has sent a whole request; running it or writing its answer
    awaiting_request,  // has not yet sent a whole request
    closing,           // answered for the last time, or its peer is gone
    kept_alive,        // answered, waiting for its next request
    realtime,          // a realtime socket
    queued,            // its request waits for a database connection
    writing,           // writing an answer
  };

  // One connection's entry. The connection owns it; every change goes through its ConnectionSlots.
  struct Slot {
    std::function<void()> close;  // asks the connection's own thread to close it; must not block
    std::function<void()> abort;  // the same for one stuck writing an answer: its write ends too
    // True while bytes the client sent wait unread: it is not idle, its thread has only not read them yet.
    std::function<bool()> has_unread;
    Stage stage = Stage::working;
    bool listening = false;  // realtime: on a channel
    std::size_t queued_with = 0;  // queued: how many of its caller's requests waited with it
    std::string anonymous_caller;  // realtime without a signed-in user: its address and key; else empty
    Clock::time_point wrote_at{};  // writing: when its answer last moved on
    Clock::time_point heard_at{};
    bool evicted = false;  // told to close: never chosen again
    std::list<Slot*>* in = nullptr;
    std::list<Slot*>::iterator at;
  };

  // A realtime socket silent for `realtime_quiet` (past its heartbeat), or an answer its client has not taken
  // any of for `write_stall`, may be closed to make room.
  ConnectionSlots(std::size_t max, Clock::duration realtime_quiet,
                  Clock::duration write_stall = std::chrono::seconds(1));

  // Room for one more. When full, one connection doing no work is told to close, in this order: one closing,
  // one that has not sent a whole request or a realtime socket on no channel (longest in that state first), a
  // realtime socket without a signed-in user past their share (the fullest caller's oldest), one whose request
  // waits for the database (of the caller with the most waiting first), one whose answer its client does not
  // take, a realtime socket past its heartbeat, the longest-idle kept-alive one. A connection whose request waits unread
  // is at work; while one of those is all that could make room, waits up to `patience` for it to move on. False
  // when every connection is at work.
  bool reserve(Clock::time_point now = Clock::now(), Clock::duration patience = {});
  void release();

  void enter(Slot& slot, Stage stage);
  void queue(Slot& slot, std::size_t caller_waiting);
  // Part of an answer went out at `now` (or its writing began).
  void wrote(Slot& slot, Clock::time_point now = Clock::now());
  bool evicted(const Slot& slot);
  // A realtime socket received a frame at `now`; `listening` tells whether it is on a channel, and
  // `anonymous_caller` names its address and key when no signed-in user's channel is among them.
  void heard(Slot& slot, bool listening, Clock::time_point now = Clock::now(), std::string anonymous_caller = {});

 private:
  std::list<Slot*>* list_of(Stage stage, bool listening);
  void move(Slot& slot, Stage stage, bool listening);
  // Sets `reading` when it passed over a connection whose request waits unread.
  Slot* pick(Clock::time_point now, bool& reading);
  // A listening socket without a signed-in user, when they hold more than their share overall or one caller more
  // than its own.
  Slot* anonymous_past_share();
  void evict(Slot& slot);

  std::mutex mutex_;
  std::condition_variable changed_;  // a connection moved on or ended
  std::size_t max_;
  Clock::duration realtime_quiet_;
  Clock::duration write_stall_;
  std::size_t open_ = 0;
  // Each in the order its connections got there.
  std::list<Slot*> closing_;
  std::list<Slot*> unproductive_;  // no whole request yet, or a realtime socket on no channel
  std::list<Slot*> queued_;        // requests waiting for the database
  std::list<Slot*> writing_;       // answers being written
  std::list<Slot*> listening_;     // realtime sockets on a channel
  std::list<Slot*> kept_;
};

// An accepted socket's slot, listed from the moment it is accepted (made once reserve() has given it room) until
// the connection is done with its socket; it gives the room back when it goes. Closing it to make room shuts the
// socket down, which ends whatever the connection's own thread is waiting for.
class ConnectionSlot {
 public:
  ConnectionSlot(ConnectionSlots& slots, int fd);
  ~ConnectionSlot();
  ConnectionSlot(const ConnectionSlot&) = delete;
  ConnectionSlot& operator=(const ConnectionSlot&) = delete;

  void enter(ConnectionSlots::Stage stage) { slots_.enter(slot_, stage); }
  // Call before the socket's descriptor is closed: a listed slot may be shut down from another thread.
  void leave() { slots_.enter(slot_, ConnectionSlots::Stage::working); }
  void heard(bool listening, std::string anonymous_caller = {}) {
    slots_.heard(slot_, listening, ConnectionSlots::Clock::now(), std::move(anonymous_caller));
  }
  void queue(std::size_t caller_waiting) { slots_.queue(slot_, caller_waiting); }
  void wrote() { slots_.wrote(slot_); }
  // Closed to make room, or its peer hung up.
  bool abandoned();

 private:
  ConnectionSlots& slots_;
  ConnectionSlots::Slot slot_;
  int fd_;
};

}  // namespace korvane
