/*
 * Registers the shell's open command, which hands the "path" argument to the desktop's default
 * handler once shell_open_refusal has returned an empty text. Success answers null; a refused
 * target, a "with" argument or a handler error becomes a CommandError.
 */
#include "shell/shell_open_command.h"

#include "command_args.h"
#include "desktop_services.h"
#include "shell/shell_open_rule.h"

namespace korvane {

void register_shell_open_command(App& app) {
  app.bridge().add("plugin:shell|open", RunOn::main_thread, [](const CommandRequest& request) -> Json {
    std::string target = string_arg(request, request.args, "path");
    if (find_arg(request.args, "with"))
      throw CommandError(request.key + ": choosing the program to open with is not supported on this platform");
    if (std::string refusal = shell_open_refusal(target); !refusal.empty()) throw CommandError(refusal);
    if (std::string error = platform::open_with_default_handler(target); !error.empty())
      throw CommandError(request.key + ": cannot open " + target + ": " + error);
    return nullptr;
  });
}

}  // namespace korvane
