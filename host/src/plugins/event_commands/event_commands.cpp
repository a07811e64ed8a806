/*
 * Connects page commands to the event hub. Arguments are checked here and a bad one throws a
 * `CommandError` that names the command, so the hub is reached only with well-formed names and
 * ids. All handlers run on the main thread and hold a reference to the hub, which must outlive the
 * bridge's use of them.
 */
#include "event_commands.h"

namespace korvane {

namespace {

// Tells a missing or non-string name apart from one with forbidden characters, so the page sees
// which rule it broke.
std::string event_name(const CommandRequest& request) {
  if (!request.args.contains("event") || !request.args["event"].is_string())
    throw CommandError(request.key + ": missing event name");
  std::string event = request.args["event"].get<std::string>();
  if (!EventHub::is_valid_event_name(event))
    throw CommandError(request.key + ": invalid event name \"" + event +
                       "\" (letters, digits, '-', '/', ':' and '_' only)");
  return event;
}

// Accepts 0 and up; -1, 1.5 and "3" are all refused.
std::uint64_t id_argument(const CommandRequest& request, const char* name) {
  if (!request.args.contains(name) || !request.args[name].is_number_unsigned())
    throw CommandError(request.key + ": missing " + name + " (a non-negative integer)");
  return request.args[name].get<std::uint64_t>();
}

// A missing payload is delivered as null, not treated as an error.
Json payload_of(const CommandRequest& request) {
  return request.args.contains("payload") ? request.args["payload"] : Json(nullptr);
}

}  // namespace

void register_event_commands(App& app) {
  CommandBridge& bridge = app.bridge();
  EventHub& events = app.events();
  bridge.add("plugin:event|listen", RunOn::main_thread, [&events](const CommandRequest& request) -> Json {
    std::string event = event_name(request);
    // The window label comes from the request's origin, not from its arguments, so a page
    // registers listeners only under its own window.
    return events.listen(request.origin.window_label, event, id_argument(request, "handler"));
  });
  bridge.add("plugin:event|unlisten", RunOn::main_thread, [&events](const CommandRequest& request) -> Json {
    events.unlisten(request.origin.window_label, event_name(request), id_argument(request, "eventId"));
    return nullptr;
  });
  bridge.add("plugin:event|emit", RunOn::main_thread, [&events](const CommandRequest& request) -> Json {
    events.emit(event_name(request), payload_of(request));
    return nullptr;
  });
  bridge.add("plugin:event|emit_to", RunOn::main_thread, [&events](const CommandRequest& request) -> Json {
    std::string event = event_name(request);
    if (!request.args.contains("target") || !request.args["target"].is_string())
      throw CommandError(request.key + ": missing target window label");
    // Here the label does come from the arguments, so a page may address another window.
    events.emit_to(request.args["target"].get<std::string>(), event, payload_of(request));
    return nullptr;
  });
}

}  // namespace korvane
