/*
 * Keeps a mutex-guarded list of page listeners and turns each emitted event into one script per
 * matching listener, passed to the sink. The callbacks themselves stay in the page, in a map keyed
 * by the page's own ids, so the two sides exchange only numbers and JSON. Emitting copies the
 * matching records under the lock and builds and sends the scripts after releasing it.
 */
#include "event_hub.h"

#include <algorithm>

namespace korvane {

// Running this twice in one page keeps the first handler map, because the early return leaves it
// in place. A dispatch to an id that is no longer registered does nothing.
const char* const kEventsPageScript = R"JS((() => {
  if (window.__KORVANE_EVENTS__) return;
  const handlers = new Map();
  let next = 1;
  Object.defineProperty(window, "__KORVANE_EVENTS__", {
    value: Object.freeze({
      register(callback) { const id = next++; handlers.set(id, callback); return id; },
      unregister(id) { handlers.delete(id); },
      dispatch(id, message) {
        const callback = handlers.get(id);
        if (callback) callback(message);
      },
    }),
  });
})();)JS";

EventHub::EventHub(ScriptSink sink) : sink_(std::move(sink)) {}

// Compares ASCII ranges directly, so the result does not depend on the locale. "sync/done:1"
// passes, while an empty name or one with a space or dot fails.
bool EventHub::is_valid_event_name(std::string_view event) {
  if (event.empty()) return false;
  return std::all_of(event.begin(), event.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

std::uint64_t EventHub::listen(std::string_view window_label, std::string event, std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  // Taken under the lock, so ids are unique across windows and two threads cannot get the same
  // one.
  std::uint64_t id = next_id_++;
  listeners_.push_back({std::string(window_label), std::move(event), handler, id});
  return id;
}

void EventHub::unlisten(std::string_view window_label, std::string_view event, std::uint64_t listener_id) {
  std::lock_guard lock(mutex_);
  // Window, event and id must match together, so one window cannot remove another's listener by
  // its id alone. No match leaves the list as it was.
  std::erase_if(listeners_, [&](const Listener& l) {
    return l.window_label == window_label && l.event == event && l.id == listener_id;
  });
}

void EventHub::forget_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& l) { return l.window_label == window_label; });
}

std::size_t EventHub::listener_count(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) { return l.event == event; }));
}

void EventHub::emit(std::string_view event, const nlohmann::ordered_json& payload) {
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mutex_);
    std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(targets),
                 [&](const Listener& l) { return l.event == event; });
  }
  // The lock is released by now, so a sink that calls back into the hub does not deadlock on the
  // non-recursive mutex. A listener removed after the copy still gets this event.
  deliver(targets, event, payload);
}

void EventHub::emit_to(std::string_view window_label, std::string_view event, const nlohmann::ordered_json& payload) {
  std::vector<Listener> targets;
  {
    std::lock_guard lock(mutex_);
    std::copy_if(listeners_.begin(), listeners_.end(), std::back_inserter(targets),
                 [&](const Listener& l) { return l.event == event && l.window_label == window_label; });
  }
  deliver(targets, event, payload);
}

std::string EventHub::dispatch_script(std::uint64_t handler, std::string_view event, std::uint64_t listener_id,
                                      const nlohmann::ordered_json& payload) {
  nlohmann::ordered_json message = {{"event", event}, {"id", listener_id}, {"payload", payload}};
  // The && guard makes the script do nothing in a page without the events object. The dump escapes
  // all non-ASCII characters and replaces invalid UTF-8 instead of throwing.
  return "window.__KORVANE_EVENTS__ && window.__KORVANE_EVENTS__.dispatch(" + std::to_string(handler) + ", " +
         message.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + ");";
}

std::string EventHub::channel_script(std::uint64_t channel, const nlohmann::ordered_json& message) {
  return "window.__KORVANE_EVENTS__ && window.__KORVANE_EVENTS__.dispatch(" + std::to_string(channel) + ", " +
         message.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace) + ");";
}

void EventHub::deliver(const std::vector<Listener>& targets, std::string_view event,
                       const nlohmann::ordered_json& payload) {
  for (const Listener& listener : targets)
    sink_(listener.window_label, dispatch_script(listener.handler, event, listener.id, payload));
}

}  // namespace korvane
