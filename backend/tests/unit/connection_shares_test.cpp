// One caller cannot hold more than its share of the database connections, whatever it sends.
#include "db/connection_shares.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace korvane {
namespace {

// Waits, with no deadline of its own, until `count` requests are queued.
void until_waiting(const ConnectionShares& shares, std::size_t count) {
  while (shares.waiting() < count) std::this_thread::yield();
}

TEST(ConnectionShares, ACallerAtItsShareWaitsWhileOthersStillGetConnections) {
  ConnectionShares shares(8, 2);
  EXPECT_TRUE(shares.try_take("user:hostile"));
  EXPECT_TRUE(shares.try_take("user:hostile"));
  EXPECT_FALSE(shares.try_take("user:hostile"));
  EXPECT_TRUE(shares.try_take("user:owner"));
  EXPECT_TRUE(shares.try_take("user:owner"));
  EXPECT_TRUE(shares.try_take(""));  // sign-ins draw on no caller's share
}

TEST(ConnectionShares, NobodyGetsMoreThanThePoolHas) {
  ConnectionShares shares(3, 2);
  for (const char* caller : {"user:a", "user:b", "user:c"}) ASSERT_TRUE(shares.try_take(caller));
  EXPECT_FALSE(shares.try_take("user:d"));
  EXPECT_FALSE(shares.try_take(""));
  shares.give_back("user:b");
  EXPECT_TRUE(shares.try_take("user:d"));
}

TEST(ConnectionShares, AWaitingCallerGoesOnOnceItsOwnRequestEnds) {
  ConnectionShares shares(8, 1);
  shares.take("user:hostile");
  std::thread second([&] { shares.take("user:hostile"); });
  EXPECT_TRUE(shares.try_take("user:owner"));
  shares.give_back("user:hostile", std::chrono::seconds(1));  // a slow request: no borrowing beyond its share
  second.join();  // returns only once the first connection came back
  EXPECT_FALSE(shares.try_take("user:hostile"));
}

// Two callers queued, in this order, for a connection that is about to come back; `winner` tells which got it.
struct Race {
  ConnectionShares& shares;
  std::atomic<int> served{0};  // 1: the first queued, 2: the second
  std::thread first, second;

  Race(ConnectionShares& s, const std::string& a, const std::string& b) : shares(s) {
    first = std::thread([this, a] { arrive(a, 1); });
    until_waiting(shares, 1);
    second = std::thread([this, b] { arrive(b, 2); });
    until_waiting(shares, 2);
  }
  void arrive(const std::string& caller, int which) {
    shares.take(caller);
    int none = 0;
    served.compare_exchange_strong(none, which);
  }
  int winner() {
    while (served == 0) std::this_thread::yield();
    return served;
  }
};

TEST(ConnectionShares, ACallerHoldingNoneIsServedBeforeOneHoldingSome) {
  ConnectionShares shares(4, 4);
  shares.take("user:heavy");
  for (int i = 0; i < 3; ++i) shares.take("");  // sign-ins fill the rest, so both stay within their share
  Race race(shares, "user:heavy", "user:light");  // the heavy caller, holding one, queued first
  shares.give_back("");
  EXPECT_EQ(race.winner(), 2);
  shares.give_back(race.winner() == 2 ? "user:light" : "user:heavy");
  race.first.join();
  race.second.join();
}

TEST(ConnectionShares, AmongCallersHoldingNoneTheOneServedLongestAgoGoesFirst) {
  ConnectionShares shares(1, 1);
  shares.take("user:heavy");
  Race race(shares, "user:heavy", "user:newcomer");
  // Both now hold none; the heavy caller was just served, the newcomer never.
  shares.give_back("user:heavy");
  EXPECT_EQ(race.winner(), 2);
  shares.give_back(race.winner() == 2 ? "user:newcomer" : "user:heavy");
  race.first.join();
  race.second.join();
}

TEST(ConnectionShares, TheLastFreeConnectionsAreKeptForCallersHoldingNone) {
  ConnectionShares shares(4, 4, 1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(shares.try_take("user:heavy"));
  EXPECT_FALSE(shares.try_take("user:heavy"));
  EXPECT_TRUE(shares.try_take("user:light"));
  EXPECT_FALSE(shares.try_take("user:light"));  // now it holds one, and nothing is left but none
}

TEST(ConnectionShares, CallersThatLatelyHeldAConnectionLongDoNotGetTheLastOnes) {
  auto now = ConnectionShares::Clock::time_point{};
  ConnectionShares shares(8, 2, 2, {std::chrono::milliseconds(500), std::chrono::seconds(60)}, [&] { return now; });
  // Eight slow callers each held one for a second; a ninth held one briefly.
  for (int i = 0; i < 9; ++i) {
    ASSERT_TRUE(shares.try_take("user:" + std::to_string(i)));
    shares.give_back("user:" + std::to_string(i), i < 8 ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(20));
  }

  for (int i = 0; i < 6; ++i) ASSERT_TRUE(shares.try_take("user:" + std::to_string(i)));
  EXPECT_FALSE(shares.try_take("user:6"));  // holding none, but a long holder: the last two stay free
  EXPECT_TRUE(shares.try_take("user:8"));
  EXPECT_TRUE(shares.try_take("user:fresh"));

  shares.give_back("user:8", std::chrono::milliseconds(20));
  now += std::chrono::seconds(61);
  EXPECT_TRUE(shares.try_take("user:6"));  // remembered no longer
}

TEST(ConnectionShares, AShareShrinksAsMoreCallersHoldOrWaitAndGrowsBackAsTheyLeave) {
  ConnectionShares shares(12, 4);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(shares.try_take("user:a"));
  for (const char* caller : {"user:b", "user:c", "user:d"}) ASSERT_TRUE(shares.try_take(caller));
  // Four callers on twelve connections: three each, however many are free.
  EXPECT_FALSE(shares.try_take("user:a"));
  EXPECT_TRUE(shares.try_take("user:b"));
  EXPECT_TRUE(shares.try_take("user:b"));
  EXPECT_FALSE(shares.try_take("user:b"));
  shares.give_back("user:c");
  shares.give_back("user:d");
  EXPECT_TRUE(shares.try_take("user:b"));
}

TEST(ConnectionShares, ACallerAloneWhoseRequestsAreBriefMayUseIdleConnectionsButNeverTheReserve) {
  using std::chrono::milliseconds;
  ConnectionShares shares(8, 2, 2);
  ASSERT_TRUE(shares.try_take("user:app"));
  shares.give_back("user:app", milliseconds(10));
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(shares.try_take("user:app")) << i;
  EXPECT_FALSE(shares.try_take("user:app")) << "the reserve";
  EXPECT_TRUE(shares.try_take("user:newcomer"));

  // A caller that has not yet given one back soon, or lately held one long, keeps to its share.
  ConnectionShares fresh(8, 2, 2);
  for (const char* caller : {"user:new", "user:slow"}) {
    if (std::string(caller) == "user:slow") {
      ASSERT_TRUE(fresh.try_take(caller));
      fresh.give_back(caller, milliseconds(10));
      ASSERT_TRUE(fresh.try_take(caller));
      fresh.give_back(caller, milliseconds(900));
    }
    EXPECT_TRUE(fresh.try_take(caller)) << caller;
    EXPECT_TRUE(fresh.try_take(caller)) << caller;
    EXPECT_FALSE(fresh.try_take(caller)) << caller;
  }
}

TEST(ConnectionShares, ACallerBorrowsNoConnectionWhileAnotherWaits) {
  ConnectionShares shares(8, 1, 0);
  ASSERT_TRUE(shares.try_take("user:app"));
  shares.give_back("user:app", std::chrono::milliseconds(10));
  ASSERT_TRUE(shares.try_take("user:other"));
  std::thread waiting([&] {
    EXPECT_EQ(shares.take("user:other"), ConnectionShares::Turn::granted);
    shares.give_back("user:other");
  });
  until_waiting(shares, 1);
  EXPECT_TRUE(shares.try_take("user:app"));  // its share
  EXPECT_FALSE(shares.try_take("user:app"));
  shares.give_back("user:other");
  waiting.join();
}

TEST(ConnectionShares, ACallerWithTooManyWaitingIsRefusedAtOnceWhileOthersStillQueue) {
  WaitBounds bounds;
  bounds.per_caller = 2;
  bounds.overall = 3;
  ConnectionShares shares(1, 1, 0, {}, ConnectionShares::Clock::now, bounds);
  ASSERT_TRUE(shares.try_take("user:flood"));
  // Each, once served, gives its connection to the next.
  auto served = [&](const std::string& caller) {
    EXPECT_EQ(shares.take(caller), ConnectionShares::Turn::granted);
    shares.give_back(caller);
  };
  std::vector<std::thread> queued;
  for (int i = 0; i < 2; ++i) queued.emplace_back(served, "user:flood");
  until_waiting(shares, 2);
  EXPECT_EQ(shares.take("user:flood"), ConnectionShares::Turn::caller_queue_full);
  queued.emplace_back(served, "user:other");
  until_waiting(shares, 3);
  EXPECT_EQ(shares.take("user:third"), ConnectionShares::Turn::queue_full);
  shares.give_back("user:flood");
  for (auto& t : queued) t.join();
  EXPECT_EQ(shares.waiting(), 0u);
}

TEST(ConnectionShares, AWaitEndsWhenItsClientIsGoneOrItsBoundIsReached) {
  WaitBounds patient;
  patient.check_every = std::chrono::milliseconds(1);
  ConnectionShares shares(1, 1, 0, {}, ConnectionShares::Clock::now, patient);
  ASSERT_TRUE(shares.try_take("user:holder"));
  std::atomic<bool> gone = false;
  std::atomic<int> queued = 0, unqueued = 0;
  WaitWatch watch{[&](std::size_t) { ++queued; }, [&] { ++unqueued; }, [&] { return gone.load(); }};
  std::thread waiter([&] { EXPECT_EQ(shares.take("user:waiter", watch), ConnectionShares::Turn::abandoned); });
  until_waiting(shares, 1);
  gone = true;
  waiter.join();
  EXPECT_EQ(shares.waiting(), 0u);
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(unqueued, 1);
  // It gave up no place: the connection, once back, goes to whoever asks.
  shares.give_back("user:holder");
  EXPECT_TRUE(shares.try_take("user:next"));

  WaitBounds brief;
  brief.longest = std::chrono::milliseconds(20);
  ConnectionShares busy(1, 1, 0, {}, ConnectionShares::Clock::now, brief);
  ASSERT_TRUE(busy.try_take("user:holder"));
  EXPECT_EQ(busy.take("user:patient"), ConnectionShares::Turn::timed_out);
  EXPECT_EQ(busy.waiting(), 0u);
}

}  // namespace
}  // namespace korvane
