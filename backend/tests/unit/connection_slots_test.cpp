// Which connection a full gateway closes for a new one: never a client at work while one doing nothing is open.
#include "http/connection_slots.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using Stage = ConnectionSlots::Stage;
using namespace std::chrono_literals;

// A connection as the full gateway sees it, and when its realtime socket was last heard (seconds before now).
struct Open {
  std::string name;
  Stage stage;
  bool listening = false;
  int heard_seconds_ago = 0;
  bool unread = false;  // its request waits in the socket, not yet read
  std::size_t queued_with = 0;  // queued: how many of its caller's requests wait for the database with it
  std::string anonymous_caller = {};  // realtime: address and key of a socket without a signed-in user
};

struct Gateway {
  explicit Gateway(const std::vector<Open>& open) : slots(open.size(), 30s) {
    for (const auto& o : open) {
      auto& slot = *entries.emplace_back(std::make_unique<ConnectionSlots::Slot>());
      EXPECT_TRUE(slots.reserve(now));
      slot.close = [this, name = o.name] { closed.push_back(name); };
      slot.has_unread = [unread = o.unread] { return unread; };
      if (o.stage == Stage::realtime) slots.heard(slot, o.listening, now - std::chrono::seconds(o.heard_seconds_ago), o.anonymous_caller);
      else if (o.stage == Stage::queued) slots.queue(slot, o.queued_with);
      else slots.enter(slot, o.stage);
    }
  }
  ~Gateway() {
    for (auto& slot : entries) slots.enter(*slot, Stage::working);
  }

  ConnectionSlots::Clock::time_point now = ConnectionSlots::Clock::now();
  ConnectionSlots slots;
  std::vector<std::unique_ptr<ConnectionSlots::Slot>> entries;
  std::vector<std::string> closed;
};

struct Case {
  const char* what;
  std::vector<Open> open;
  std::vector<std::string> closed_for_three_more;  // empty where a new connection is refused
};

TEST(ConnectionSlots, AFullGatewayClosesConnectionsThatDoNoWorkBeforeKeptAliveClients) {
  const std::vector<Case> cases = {
      {"an unfinished request goes first, oldest first; a kept-alive client last",
       {{"kept", Stage::kept_alive}, {"busy", Stage::working}, {"headers-1", Stage::awaiting_request},
        {"body-2", Stage::awaiting_request}},
       {"headers-1", "body-2", "kept"}},
      {"a socket on no channel, or past its heartbeat, goes before a kept-alive client",
       {{"kept", Stage::kept_alive}, {"live", Stage::realtime, true, 5}, {"no-channel", Stage::realtime, false, 0},
        {"overdue", Stage::realtime, true, 31}},
       {"no-channel", "overdue", "kept"}},
      {"a connection closing after its last answer goes first, then the longest without a whole request",
       {{"kept", Stage::kept_alive}, {"headers", Stage::awaiting_request}, {"no-channel", Stage::realtime, false, 0},
        {"closing", Stage::closing}},
       {"closing", "headers", "no-channel"}},
      {"a connection whose request waits unread in its socket is at work, not idle",
       {{"headers-unread", Stage::awaiting_request, false, 0, true}, {"kept-unread", Stage::kept_alive, false, 0, true},
        {"overdue-unread", Stage::realtime, true, 31, true}, {"kept", Stage::kept_alive}},
       {"kept"}},
      {"a request waiting for the database goes before kept-alive clients, the most crowded caller's first",
       {{"kept", Stage::kept_alive}, {"overdue", Stage::realtime, true, 31}, {"queued-alone", Stage::queued, false, 0, false, 1},
        {"queued-in-a-flood", Stage::queued, false, 0, false, 30}, {"busy", Stage::working}},
       {"queued-in-a-flood", "queued-alone", "overdue"}},
      {"sockets without a signed-in user past their share go before kept-alive clients, the fullest caller's first",
       {{"kept", Stage::kept_alive}, {"app", Stage::realtime, true, 1},
        {"anon-1", Stage::realtime, true, 1, false, 0, "127.0.0.1 key"}, {"anon-2", Stage::realtime, true, 1, false, 0, "127.0.0.1 key"},
        {"anon-other", Stage::realtime, true, 1, false, 0, "127.0.0.2 key"}},
       {"anon-1", "anon-2", "kept"}},
      {"clients at work and live sockets on a channel are never closed",
       {{"busy", Stage::working}, {"live", Stage::realtime, true, 29}},
       {}},
  };
  for (const auto& c : cases) {
    Gateway gateway(c.open);
    std::vector<bool> room;
    for (int i = 0; i < 3; ++i) room.push_back(gateway.slots.reserve(gateway.now));
    EXPECT_EQ(gateway.closed, c.closed_for_three_more) << c.what;
    for (std::size_t i = 0; i < room.size(); ++i) EXPECT_EQ(room[i], i < c.closed_for_three_more.size()) << c.what;
  }
}

TEST(ConnectionSlots, AConnectionToldToCloseIsNotChosenAgainWhateverItDoesNext) {
  Gateway gateway({{"headers", Stage::awaiting_request}});
  EXPECT_TRUE(gateway.slots.reserve(gateway.now));
  gateway.slots.enter(*gateway.entries[0], Stage::kept_alive);
  EXPECT_FALSE(gateway.slots.reserve(gateway.now));
  EXPECT_EQ(gateway.closed, std::vector<std::string>{"headers"});
}

TEST(ConnectionSlots, ASocketHeardAgainOnAChannelIsKept) {
  Gateway gateway({{"socket", Stage::realtime, false, 0}});
  gateway.slots.heard(*gateway.entries[0], true, gateway.now);
  EXPECT_FALSE(gateway.slots.reserve(gateway.now));
  EXPECT_TRUE(gateway.slots.reserve(gateway.now + 30s));
  EXPECT_EQ(gateway.closed, std::vector<std::string>{"socket"});
}

TEST(ConnectionSlots, AReleasedConnectionMakesRoomWithoutClosingAnother) {
  Gateway gateway({{"kept", Stage::kept_alive}, {"leaving", Stage::working}});
  gateway.slots.release();
  EXPECT_TRUE(gateway.slots.reserve(gateway.now));
  EXPECT_TRUE(gateway.closed.empty());
}

TEST(ConnectionSlots, ANewConnectionWaitsForOneAtWorkToFinishRatherThanBeingRefused) {
  Gateway gateway({{"reading", Stage::awaiting_request}});
  std::atomic<bool> looked{false};
  gateway.entries[0]->has_unread = [&] { return looked = true; };
  std::atomic<bool> admitted{false};
  std::thread accepting([&] { admitted = gateway.slots.reserve(ConnectionSlots::Clock::now(), 60s); });
  // Once the new connection has found only this one, whose request waits unread, it waits with the slots unlocked.
  while (!looked) std::this_thread::yield();
  // Its request read and answered for the last time, the connection is closing: room for the waiting one.
  gateway.slots.enter(*gateway.entries[0], Stage::closing);
  accepting.join();
  EXPECT_TRUE(admitted);
  EXPECT_EQ(gateway.closed, std::vector<std::string>{"reading"});
}

// The client ends of two accepted sockets; the gateway's ends are listed in `slots` in this order.
struct SocketPair {
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketPair() {
    close(fds[0]);
    close(fds[1]);
  }
  int gateway() const { return fds[0]; }
  int client() const { return fds[1]; }
  // The gateway's own reads end; its writes still reach the client.
  bool shut_down_by_gateway() const {
    char c;
    return recv(gateway(), &c, 1, MSG_DONTWAIT | MSG_PEEK) == 0 && write(gateway(), "x", 1) == 1;
  }
  int fds[2];
};

TEST(ConnectionSlot, ShutsDownAnIdleSocketForRoomButNotOneWhoseRequestWaitsUnread) {
  ConnectionSlots slots(2, 30s);
  SocketPair sent, idle;
  ASSERT_TRUE(slots.reserve());
  ConnectionSlot oldest(slots, sent.gateway());
  ASSERT_TRUE(slots.reserve());
  ConnectionSlot newest(slots, idle.gateway());
  ASSERT_EQ(write(sent.client(), "GET / HTTP/1.1\r\n\r\n", 18), 18);

  EXPECT_TRUE(slots.reserve());
  EXPECT_TRUE(idle.shut_down_by_gateway());
  EXPECT_FALSE(sent.shut_down_by_gateway());
  EXPECT_FALSE(slots.reserve());
}

}  // namespace
}  // namespace korvane
