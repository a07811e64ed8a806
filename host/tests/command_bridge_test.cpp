/*
 * Drives CommandBridge from request to answer: a call passes the permission check, runs its
 * handler on the main thread or a worker, and comes back as a CommandOutcome by way of the
 * PostToMain function. Answers supplies that function and collects the outcomes, so a test makes a
 * call and then takes its answer; calls and waits must pair up, or wait_one blocks. The last test
 * uses its own queue instead, to see the moment of delivery.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "command_bridge.h"

namespace {

using korvane::CommandBridge;
using korvane::CommandOutcome;
using korvane::CommandRequest;
using korvane::Json;
using korvane::RunOn;

// Answers delivered "on the main thread" are collected here; tests wait for them.
class Answers {
 public:
  // Runs the job at once on the posting thread, so a worker command's outcome may be stored from
  // the worker thread; hence the mutex.
  korvane::PostToMain poster() {
    return [this](std::function<void()> job) { job(); };
  }
  std::function<void(CommandOutcome)> sink() {
    return [this](CommandOutcome outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(std::move(outcome));
      changed_.notify_all();
    };
  }
  CommandOutcome wait_one() {
    std::unique_lock lock(mutex_);
    // The predicate covers an answer stored before the wait began, as well as spurious wake-ups.
    changed_.wait(lock, [this] { return !outcomes_.empty(); });
    CommandOutcome first = outcomes_.front();
    outcomes_.erase(outcomes_.begin());
    return first;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<CommandOutcome> outcomes_;
};

const korvane::CallOrigin kApp{"korvane://app/index.html", "main"};

TEST(CommandBridge, RefusedCallsNeverReachTheirHandler) {
  // Declared before the bridge so that it is destroyed after it: poster and sink hold a pointer to
  // this object.
  Answers answers;
  CommandBridge bridge(answers.poster(), 1);
  int reached = 0;
  for (const char* key : {"plugin:sql|select", "plugin:shell|execute"})
    bridge.add(key, RunOn::main_thread, [&](const CommandRequest&) -> Json { ++reached; return 1; });

  // Each call breaks one rule: a key that is not permitted although it has a handler, a foreign
  // page, another window.
  bridge.call({"plugin:shell|execute", Json::object(), kApp}, answers.sink());
  bridge.call({"plugin:sql|select", Json::object(), {"https://evil.example/", "main"}}, answers.sink());
  bridge.call({"plugin:sql|select", Json::object(), {"korvane://app/", "other"}}, answers.sink());
  for (int i = 0; i < 3; ++i) {
    CommandOutcome outcome = answers.wait_one();
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.error.find("not allowed"), std::string::npos) << outcome.error;
  }
  EXPECT_EQ(reached, 0);

  // A permitted call reaches the same handler, so the zero above comes from the refusals and not
  // from a handler that cannot run.
  bridge.call({"plugin:sql|select", Json::object(), kApp}, answers.sink());
  EXPECT_TRUE(answers.wait_one().ok);
  EXPECT_EQ(reached, 1);
}

TEST(CommandBridge, AnswersResultsErrorsAndUnsupportedCommands) {
  Answers answers;
  CommandBridge bridge(answers.poster(), 2);
  bridge.add("plugin:app|name", RunOn::main_thread, [](const CommandRequest&) -> Json { return "Korvane Gym"; });
  bridge.add("plugin:path|join", RunOn::worker, [](const CommandRequest& request) -> Json {
    // The text of a CommandError reaches the caller unchanged.
    if (!request.args.contains("paths")) throw korvane::CommandError("plugin:path|join: missing paths");
    return request.args["paths"];
  });
  bridge.add("plugin:path|basename", RunOn::worker,
             [](const CommandRequest& request) -> Json { return request.args.at("path").get<std::string>(); });

  bridge.call({"plugin:app|name", Json::object(), kApp}, answers.sink());
  CommandOutcome name = answers.wait_one();
  ASSERT_TRUE(name.ok);
  EXPECT_EQ(name.value, "Korvane Gym");

  bridge.call({"plugin:path|join", Json::object(), kApp}, answers.sink());
  EXPECT_EQ(answers.wait_one().error, "plugin:path|join: missing paths");

  // Reading the number 7 as a std::string throws a nlohmann type error, which the bridge reports
  // as invalid arguments.
  bridge.call({"plugin:path|basename", {{"path", 7}}, kApp}, answers.sink());
  CommandOutcome wrong_type = answers.wait_one();
  EXPECT_FALSE(wrong_type.ok);
  EXPECT_NE(wrong_type.error.find("invalid arguments"), std::string::npos) << wrong_type.error;

  // No handler was added for this key, and the answer differs from a refusal: permission and
  // support are reported apart.
  bridge.call({"plugin:tray|new", Json::object(), kApp}, answers.sink());
  EXPECT_EQ(answers.wait_one().error, "plugin:tray|new: not supported on this platform");
}

// `args` may be absent or null, but an array is refused; `command` must be a string inside an
// object. Text that cannot be parsed still gets an outcome, so the page is not left waiting.
TEST(CommandBridge, PageMessagesMustCarryACommandAndObjectArguments) {
  Answers answers;
  CommandBridge bridge(answers.poster(), 1);
  bridge.add("plugin:app|version", RunOn::main_thread, [](const CommandRequest& r) -> Json { return r.args; });
  struct Case {
    const char* message;
    bool ok;
  };
  const Case cases[] = {
      {R"({"command":"plugin:app|version","args":{"a":1}})", true},
      {R"({"command":"plugin:app|version"})", true},
      {R"({"command":"plugin:app|version","args":null})", true},
      {R"({"command":"plugin:app|version","args":[1]})", false},
      {R"({"args":{}})", false},
      {R"({"command":42})", false},
      {R"(not json)", false},
      {R"("plugin:app|version")", false},
  };
  for (const Case& c : cases) {
    bridge.call_from_page(c.message, kApp, answers.sink());
    EXPECT_EQ(answers.wait_one().ok, c.ok) << c.message;
  }
}

TEST(CommandBridge, WorkerAnswersArriveThroughThePoster) {
  std::mutex mutex;
  std::vector<std::function<void()>> main_queue;
  korvane::PostToMain poster = [&](std::function<void()> job) {
    std::lock_guard lock(mutex);
    main_queue.push_back(std::move(job));
  };
  CommandBridge bridge(poster, 1);
  // Written by the worker before its answer is queued and read after the queue's mutex was taken,
  // which orders the two accesses.
  std::thread::id worker_thread;
  bridge.add("plugin:path|dirname", RunOn::worker, [&](const CommandRequest&) -> Json {
    worker_thread = std::this_thread::get_id();
    return "/tmp";
  });
  std::optional<CommandOutcome> answer;
  bridge.call({"plugin:path|dirname", Json::object(), kApp}, [&](CommandOutcome o) { answer = std::move(o); });
  // Waits up to about 5 seconds, 500 rounds of 10 ms, then goes on, so a missing job fails at the
  // size check instead of hanging.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(mutex);
      if (!main_queue.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(answer.has_value());  // nothing reaches the page until the main loop runs the job
  // The job is taken out under the lock but run after its release, since a job that posted again
  // would lock the same mutex twice.
  std::vector<std::function<void()>> jobs;
  {
    std::lock_guard lock(mutex);
    jobs.swap(main_queue);
  }
  ASSERT_EQ(jobs.size(), 1u);
  jobs.front()();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value, "/tmp");
  EXPECT_NE(worker_thread, std::this_thread::get_id());
}

}  // namespace
