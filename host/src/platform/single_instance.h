#pragma once
// One running instance per user and identifier: a lock that the first instance holds,
// and a channel on which later launches hand over their command line.
#include <functional>
#include <memory>
#include <string>

namespace korvane::platform {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;  // releases the lock and closes the channel
};

// Called on the channel's thread; returns once the hand-off has been handled.
using HandoffReceiver = std::function<void(const std::string& message)>;

struct InstanceClaim {
  enum class Outcome {
    first,        // we hold the lock; `lock` listens for hand-offs
    handed_off,   // the running instance took our message
    unreachable,  // someone holds the lock but does not listen (yet)
  };
  Outcome outcome = Outcome::unreachable;
  std::unique_ptr<InstanceLock> lock;
  std::string error;
};

InstanceClaim claim_instance(const std::string& runtime_dir, const std::string& identifier,
                             const std::string& handoff_message, HandoffReceiver receiver);

}  // namespace korvane::platform
