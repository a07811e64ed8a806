#pragma once
// Routes page calls "plugin:<group>|<command>" to plugin handlers after the permission
// decision; answers every call exactly once, on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "permissions.h"
#include "work_queue.h"

namespace korvane {

using Json = nlohmann::ordered_json;

struct CommandRequest {
  std::string key;
  Json args;
  CallOrigin origin;
};

struct CommandOutcome {
  bool ok = false;
  Json value;
  std::string error;
  // A success already written as JSON text (large answers skip building a document).
  std::optional<std::string> json_text;

  static CommandOutcome success(Json value) { return {true, std::move(value), {}, std::nullopt}; }
  static CommandOutcome success_text(std::string json_text) { return {true, nullptr, {}, std::move(json_text)}; }
  static CommandOutcome failure(std::string error) { return {false, nullptr, std::move(error), std::nullopt}; }
};

// A handler's refusal of a call; its text is what the page receives.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kNotSupported = "not supported on this platform";

using PostToMain = std::function<void(std::function<void()>)>;
// Callable from any thread; the answer is delivered on the main thread.
using Responder = std::function<void(CommandOutcome)>;

enum class RunOn { main_thread, worker };

class CommandBridge {
 public:
  using Handler = std::function<Json(const CommandRequest&)>;  // throws CommandError
  // The request is handed over, not copied: a statement's values can be thousands.
  using AsyncHandler = std::function<void(CommandRequest, Responder)>;

  CommandBridge(PostToMain post_to_main, unsigned worker_threads);

  void add(std::string key, RunOn where, Handler handler);
  // For handlers that schedule their own work (they must answer through the responder).
  void add_async(std::string key, AsyncHandler handler);
  // Permitted commands with nothing behind them on this platform.
  void add_unsupported(std::string key);

  // Called on the main thread for every page message.
  void call(CommandRequest request, std::function<void(CommandOutcome)> reply);

  // Parses a page message {"command": …, "args": {…}}; errors are answered like refusals.
  void call_from_page(std::string_view message_json, CallOrigin origin,
                      std::function<void(CommandOutcome)> reply);

  bool has_handler(std::string_view key) const;

 private:
  struct Route {
    AsyncHandler run;
  };

  PostToMain post_to_main_;
  std::shared_ptr<WorkQueue> workers_;
  std::map<std::string, Route, std::less<>> routes_;
};

}  // namespace korvane
