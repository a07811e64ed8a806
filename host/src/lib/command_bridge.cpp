/*
 * Carries a page message through parsing, the permission decision and the route table to a
 * handler, then brings the outcome back as one reply. Plain handlers are wrapped as asynchronous
 * ones, so a call has a single way to run either kind. Refusals made before a handler runs are
 * replied to at once on the calling thread; handler answers go through the main-thread post, even
 * when the handler already ran there.
 */
#include "command_bridge.h"

#include <atomic>

#include "json_text.h"

namespace korvane {

namespace {

// The specific types come first because both derive from std::exception. A CommandError's text
// goes out unchanged; the others are prefixed with the command key.
CommandOutcome run_handler(const CommandBridge::Handler& handler, const CommandRequest& request) {
  try {
    return CommandOutcome::success(handler(request));
  } catch (const CommandError& error) {
    return CommandOutcome::failure(error.what());
  } catch (const Json::exception& error) {
    return CommandOutcome::failure(request.key + ": invalid arguments: " + error.what());
  } catch (const std::exception& error) {
    return CommandOutcome::failure(request.key + " failed: " + error.what());
  }
}

}  // namespace

CommandBridge::CommandBridge(PostToMain post_to_main, unsigned worker_threads)
    : post_to_main_(std::move(post_to_main)), workers_(std::make_shared<WorkQueue>(worker_threads)) {}

void CommandBridge::add(std::string key, RunOn where, Handler handler) {
  if (where == RunOn::main_thread) {
    add_async(std::move(key), [handler](const CommandRequest& request, Responder respond) {
      respond(run_handler(handler, request));
    });
    return;
  }
  // The route holds the queue weakly, so it does not keep it alive; a call arriving after the
  // queue is gone is answered with a failure.
  std::weak_ptr<WorkQueue> workers = workers_;
  add_async(std::move(key), [handler, workers](CommandRequest request, Responder respond) {
    auto queue = workers.lock();
    if (!queue) return respond(CommandOutcome::failure(request.key + " failed: the application is closing"));
    queue->post([handler, request = std::move(request), respond] { respond(run_handler(handler, request)); });
  });
}

void CommandBridge::add_async(std::string key, AsyncHandler handler) {
  routes_[std::move(key)] = Route{std::move(handler)};
}

// has_handler answers true for these keys too, and the page gets the same text as for a permitted
// key without a route.
void CommandBridge::add_unsupported(std::string key) {
  add(std::move(key), RunOn::main_thread, [](const CommandRequest& request) -> Json {
    throw CommandError(request.key + ": " + std::string(kNotSupported));
  });
}

bool CommandBridge::has_handler(std::string_view key) const { return routes_.find(key) != routes_.end(); }

void CommandBridge::call(CommandRequest request, std::function<void(CommandOutcome)> reply) {
  // Decided before the lookup, so a refused command gets the permission reason even when no route
  // exists.
  PermissionDecision decision = decide_command(request.key, request.origin);
  if (!decision.allowed) return reply(CommandOutcome::failure(decision.reason));
  auto route = routes_.find(request.key);
  if (route == routes_.end())
    return reply(CommandOutcome::failure(request.key + ": " + std::string(kNotSupported)));

  // The answer always reaches the page from the main thread, and only once.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  // Copied so that a responder used later from a worker does not touch the bridge.
  auto post = post_to_main_;
  Responder respond = [answered, post, reply](CommandOutcome outcome) {
    if (answered->exchange(true)) return;
    post([reply, outcome = std::move(outcome)]() mutable { reply(std::move(outcome)); });
  };
  route->second.run(std::move(request), respond);
}

void CommandBridge::call_from_page(std::string_view message_json, CallOrigin origin,
                                   std::function<void(CommandOutcome)> reply) {
  Json message = parse_json_text(message_json);
  if (message.is_discarded() || !message.is_object() || !message.contains("command") ||
      !message["command"].is_string()) {
    return reply(CommandOutcome::failure("invalid command message: expected {command, args}"));
  }
  CommandRequest request;
  request.key = message["command"].get<std::string>();
  const auto args = message.find("args");
  // Missing or null args become an empty object; a list such as [1] is refused just below.
  request.args = args != message.end() && !args->is_null() ? std::move(*args) : Json::object();
  if (!request.args.is_object()) return reply(CommandOutcome::failure(request.key + ": arguments must be an object"));
  request.origin = std::move(origin);
  call(std::move(request), std::move(reply));
}

}  // namespace korvane
