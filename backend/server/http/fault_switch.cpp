// Every field is checked before a fault is armed, so a malformed request arms nothing.
#include "http/fault_switch.hpp"

namespace korvane {

// Keeps a mutex-guarded list of injected failures: arm validates a JSON spec and appends a fault,
// take hands out one use of the earliest armed fault that matches, and clear empties the list.
// Each fault is built in a local, so an early return leaves the list untouched and only fills in
// the reason. Without count or delay_ms a fault serves one request with no delay.
bool FaultSwitch::arm(const nlohmann::json& spec, std::string& why) {
  if (!spec.is_object() || !spec.contains("path") || !spec["path"].is_string() || !spec.contains("mode") ||
      !spec["mode"].is_string()) {
    why = "expected {path, mode, count, delay_ms}";
    return false;
  }
  Fault f;
  f.path_prefix = spec["path"].get<std::string>();
  auto mode = spec["mode"].get<std::string>();
  if (mode == "delay") f.mode = Mode::delay;
  else if (mode == "drop") f.mode = Mode::drop;
  else if (mode == "503") f.mode = Mode::unavailable;
  else {
    why = "mode must be delay, drop or 503";
    return false;
  }
  if (spec.contains("count")) {
    if (!spec["count"].is_number_integer() || spec["count"].get<int>() < 1) {
      why = "count must be a positive integer";
      return false;
    }
    f.remaining = spec["count"].get<int>();
  }
  if (spec.contains("delay_ms")) {
    if (!spec["delay_ms"].is_number_integer() || spec["delay_ms"].get<int>() < 0 ||
        spec["delay_ms"].get<int>() > 120000) {
      why = "delay_ms must be between 0 and 120000";
      return false;
    }
    f.delay_ms = spec["delay_ms"].get<int>();
  }
  std::lock_guard lock(mutex_);
  faults_.push_back(f);
  return true;
}

void FaultSwitch::clear() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::optional<FaultSwitch::Fault> FaultSwitch::take(const std::string& path) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (path.rfind(it->path_prefix, 0) != 0) continue;
    // Copied before the decrement, since the erase below destroys the element. A count of 2 drops
    // to 1 and stays listed; the next match drops it to 0 and removes it.
    Fault taken = *it;
    if (--it->remaining <= 0) faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

}  // namespace korvane
