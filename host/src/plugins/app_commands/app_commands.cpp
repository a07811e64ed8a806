/*
 * Answers identity and version queries with fixed values: each is read from the app context once,
 * at registration, and copied into its handler, so later changes to the context do not show.
 */
#include "app_commands.h"

namespace korvane {

void register_app_commands(App& app) {
  CommandBridge& bridge = app.bridge();
  const AppContext& context = app.context();
  auto constant = [&bridge](const char* key, Json value) {
    bridge.add(key, RunOn::main_thread, [value](const CommandRequest&) { return value; });
  };
  constant("plugin:app|identifier", context.identifier);
  constant("plugin:app|name", context.package.name);
  constant("plugin:app|version", context.package.version);
  constant("plugin:app|shell_version", context.version);
  constant("plugin:app|supports_multiple_windows", true);
}

}  // namespace korvane
