// Hashes beyond the gate's limit queue and come in the order they arrived; neither kind takes every place.
#include "auth/hashing_gate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane {
namespace {

using Kind = HashingGate::Kind;

// Polls instead of sleeping a fixed time: the threads under test may be slow to be scheduled.
template <typename Condition>
bool eventually(Condition condition) {
  for (int i = 0; i < 20'000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Threads that each pass the gate once, recording the order they got in.
struct Queue {
  explicit Queue(HashingGate& g) : gate(g) {}
  HashingGate& gate;
  std::vector<std::thread> threads;
  std::vector<int> order;
  std::mutex mutex;

  void add(Kind kind, int id, const std::string& caller = {}, bool known = true) {
    threads.emplace_back([this, kind, id, caller, known] {
      HashingGate::Turn turn(gate, kind, caller, known);
      EXPECT_TRUE(turn);
      std::lock_guard lock(mutex);
      order.push_back(id);
    });
  }
  std::vector<int> join() {
    for (auto& t : threads) t.join();
    return order;
  }
};

TEST(HashingGate, HoldsBackCallersBeyondTheLimitAndLetsThemInInOrder) {
  HashingGate gate(4);
  for (int i = 0; i < 3; ++i) gate.enter(Kind::check);  // as many checks as may run at once
  Queue queue(gate);
  for (int i = 0; i < 3; ++i) {
    queue.add(Kind::check, i);
    ASSERT_TRUE(eventually([&] { return gate.waiting() == static_cast<std::size_t>(i + 1); }));
  }
  // One place frees up: the queued ones pass through it one after another.
  gate.leave(Kind::check);
  EXPECT_EQ(queue.join(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(gate.waiting(), 0u);
  gate.leave(Kind::check);
  gate.leave(Kind::check);
}

TEST(HashingGate, NeitherKindTakesEveryPlaceFromTheOther) {
  HashingGate gate(4);
  gate.enter(Kind::create);  // as many new hashes as may run at once
  Queue creates(gate);
  creates.add(Kind::create, 1);
  ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
  for (int i = 0; i < 3; ++i) gate.enter(Kind::check);  // would block for good if new hashes could fill the gate
  gate.leave(Kind::create);
  EXPECT_EQ(creates.join(), std::vector<int>{1});
  // Three checks, the most there may be.
  Queue checks(gate);
  checks.add(Kind::check, 2);
  ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
  gate.enter(Kind::create);  // the place checks leave
  gate.leave(Kind::create);
  for (int i = 0; i < 3; ++i) gate.leave(Kind::check);
  EXPECT_EQ(checks.join(), std::vector<int>{2});
}

TEST(HashingGate, ChecksOfKnownAccountsGoFirstAndFewChecksMayWait) {
  HashingGate gate(2, {2, 3});
  gate.enter(Kind::check);  // the one place checks have
  Queue queue(gate);
  queue.add(Kind::check, 1, "guesser", false);
  ASSERT_TRUE(eventually([&] { return gate.waiting() == 1; }));
  queue.add(Kind::check, 2, "guesser", false);
  ASSERT_TRUE(eventually([&] { return gate.waiting() == 2; }));
  EXPECT_FALSE(gate.enter(Kind::check, "guesser", false)) << "past the caller's bound";
  queue.add(Kind::check, 3, "owner", true);
  ASSERT_TRUE(eventually([&] { return gate.waiting() == 3; }));
  EXPECT_FALSE(gate.enter(Kind::check, "someone", true)) << "past everyone's bound";
  gate.leave(Kind::check);
  EXPECT_EQ(queue.join(), (std::vector<int>{3, 1, 2}));
  EXPECT_TRUE(gate.enter(Kind::check, "guesser", false));
  gate.leave(Kind::check);
}

}  // namespace
}  // namespace korvane
