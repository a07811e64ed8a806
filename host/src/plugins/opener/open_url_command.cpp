/*
 * Registers the command that hands an address to the desktop's default handler. A request passes
 * the argument checks and then open_url_refusal before the handler sees its address; a refusal or
 * a handler error reaches the caller as a CommandError, success as null.
 */
#include "opener/open_url_command.h"

#include "command_args.h"
#include "desktop_services.h"
#include "opener/open_url_rule.h"

namespace korvane {

void register_open_url_command(App& app) {
  app.bridge().add("plugin:opener|open_url", RunOn::main_thread, [](const CommandRequest& request) -> Json {
    std::string url = string_arg(request, request.args, "url");
    if (find_arg(request.args, "with"))
      throw CommandError(request.key + ": choosing the program to open with is not supported on this platform");
    if (std::string refusal = open_url_refusal(url); !refusal.empty()) throw CommandError(refusal);
    if (std::string error = platform::open_with_default_handler(url); !error.empty())
      throw CommandError(request.key + ": cannot open " + url + ": " + error);
    return nullptr;
  });
}

}  // namespace korvane
