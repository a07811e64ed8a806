#pragma once
// Page listeners of named events, and delivery of emitted events to them.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane {

class EventHub {
 public:
  // Runs a script in the page of the given window (on the main thread).
  using ScriptSink = std::function<void(std::string_view window_label, const std::string& script)>;

  explicit EventHub(ScriptSink sink);

  static bool is_valid_event_name(std::string_view event);

  // `handler` is the page's own id for its callback; the answer is the listener's id.
  std::uint64_t listen(std::string_view window_label, std::string event, std::uint64_t handler);
  void unlisten(std::string_view window_label, std::string_view event, std::uint64_t listener_id);
  // A page that reloads loses its callbacks, so its listeners go too.
  void forget_window(std::string_view window_label);

  void emit(std::string_view event, const nlohmann::ordered_json& payload);
  void emit_to(std::string_view window_label, std::string_view event, const nlohmann::ordered_json& payload);

  std::size_t listener_count(std::string_view event) const;

  // The script that hands one event to one page callback.
  static std::string dispatch_script(std::uint64_t handler, std::string_view event, std::uint64_t listener_id,
                                     const nlohmann::ordered_json& payload);
  // The script that hands one message of a command's channel (a callback id the page
  // passed in the call's arguments) to the page, as it stands.
  static std::string channel_script(std::uint64_t channel, const nlohmann::ordered_json& message);

 private:
  struct Listener {
    std::string window_label;
    std::string event;
    std::uint64_t handler;
    std::uint64_t id;
  };

  void deliver(const std::vector<Listener>& targets, std::string_view event, const nlohmann::ordered_json& payload);

  ScriptSink sink_;
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

// Defines window.__KORVANE_EVENTS__ before any page script runs.
extern const char* const kEventsPageScript;

}  // namespace korvane
