#pragma once
// Injected failures for tests, reachable only when the gateway starts with --enable-fault-switch.
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// Test-only: injected failures for the next N requests whose path starts with a prefix.
class FaultSwitch {
 public:
  enum class Mode { delay, drop, unavailable };
  struct Fault {
    std::string path_prefix;
    Mode mode = Mode::unavailable;
    int remaining = 1;
    int delay_ms = 0;
  };

  // Accepts {path, mode: "delay"|"drop"|"503", count, delay_ms}; false when malformed.
  bool arm(const nlohmann::json& spec, std::string& why);
  void clear();
  // Takes one use of the first fault matching the path.
  std::optional<Fault> take(const std::string& path);

 private:
  std::mutex mutex_;
  std::vector<Fault> faults_;
};

}  // namespace korvane
