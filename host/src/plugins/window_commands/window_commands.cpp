/*
 * Answers the window commands that a page sends through the command bridge, all on the main
 * thread. Two handlers change a window; a loop then gives the remaining permitted `plugin:window|`
 * keys one shared query handler. Each handler finds its window by label, and a failed lookup or
 * query leaves as a CommandError.
 */
#include "window_commands.h"

namespace korvane {

namespace {

// A string `label` argument picks the window; without one, or with a label of another type, the
// calling window is used.
platform::MainWindow& target_window(App& app, const CommandRequest& request) {
  std::string label = request.origin.window_label;
  if (request.args.contains("label") && request.args["label"].is_string())
    label = request.args["label"].get<std::string>();
  platform::MainWindow* window = app.window(label);
  if (!window) throw CommandError(request.key + ": window not found: " + label);
  return *window;
}

std::optional<platform::Theme> parse_theme(const CommandRequest& request) {
  // An absent theme counts as null, and null gives nullopt rather than an error.
  const Json& theme = request.args.contains("theme") ? request.args["theme"] : Json(nullptr);
  if (theme.is_null()) return std::nullopt;
  if (theme == "dark") return platform::Theme::dark;
  if (theme == "light") return platform::Theme::light;
  throw CommandError(request.key + ": theme must be \"light\", \"dark\" or null");
}

}  // namespace

void register_window_commands(App& app) {
  CommandBridge& bridge = app.bridge();
  App* a = &app;
  bridge.add("plugin:window|set_theme", RunOn::main_thread, [a](const CommandRequest& request) -> Json {
    std::optional<platform::Theme> theme = parse_theme(request);
    target_window(*a, request).set_theme(theme);
    return nullptr;
  });
  bridge.add("plugin:window|internal_toggle_maximize", RunOn::main_thread, [a](const CommandRequest& request) -> Json {
    target_window(*a, request).toggle_maximize();
    return nullptr;
  });
  // Has to come after the two add calls above: has_handler skips their keys, which would otherwise
  // be given the query handler too.
  for (std::string_view key : permitted_commands()) {
    constexpr std::string_view prefix = "plugin:window|";
    if (!key.starts_with(prefix) || bridge.has_handler(key)) continue;
    std::string command(key.substr(prefix.size()));
    bridge.add(std::string(key), RunOn::main_thread, [a, command](const CommandRequest& request) -> Json {
      std::optional<nlohmann::json> answer = target_window(*a, request).query(command);
      if (!answer) throw CommandError(request.key + ": " + std::string(kNotSupported));
      // Going through text turns the nlohmann::json answer into the bridge's Json type.
      return Json::parse(answer->dump());
    });
  }
}

}  // namespace korvane
