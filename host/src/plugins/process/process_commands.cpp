/*
 * Adds the restart and exit commands to the bridge, both on the main thread. Restart uses the path
 * and arguments captured at registration, exit a code from the request, or 0 without one.
 */
#include "process/process_commands.h"

#include <climits>
#include <optional>

#include "command_args.h"
#include "desktop.h"
#include "desktop_services.h"

namespace korvane {

void register_process_commands(App& app) {
  // Read now: once an update has replaced the file, the running image's link names a
  // deleted file.
  std::optional<std::string> executable = platform::current_executable();
  std::vector<std::string> args = app.args();
  app.bridge().add("plugin:process|restart", RunOn::main_thread, [executable, args](const CommandRequest& request) -> Json {
    if (!executable) throw CommandError(request.key + ": cannot find the running program's file");
    // Any return from restart_process counts as a failure, its result being the error text.
    throw CommandError(request.key + ": " + platform::restart_process(*executable, args));
  });
  app.bridge().add("plugin:process|exit", RunOn::main_thread, [](const CommandRequest& request) -> Json {
    int code = 0;
    if (const Json* value = find_arg(request.args, "code")) {
      // The range is tested before the conversion to int, which would cut larger values down:
      // 4294967296 would become 0, a success code.
      if (!value->is_number_integer() || *value < INT_MIN || *value > INT_MAX)
        throw CommandError(request.key + ": \"code\" must be an integer");
      code = value->get<int>();
    }
    platform::exit_process(code);
  });
}

}  // namespace korvane
