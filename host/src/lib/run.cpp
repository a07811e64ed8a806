/*
 * Starts the application and stays in the window loop until the window closes. The context is
 * built on a thread with a large stack and moved into the App, then commands and plugins are
 * registered and initialized before the toolkit starts. Opening the window and registering URL
 * schemes are posted to the main thread and run from the loop. The posted task and the window
 * callbacks refer to the App owned by run(), so it must outlive both.
 */
#include "run.h"

#include <cstdlib>
#include <iostream>
#include <optional>

#include "app_commands/app_commands.h"
#include "app_identity.h"
#include "deep_link/deep_link_plugin.h"
#include "dialog/dialog_plugin.h"
#include "event_commands/event_commands.h"
#include "fs/fs_plugin.h"
#include "notification/notification_plugin.h"
#include "opener/opener_plugin.h"
#include "process/process_plugin.h"
#include "shell/shell_plugin.h"
#include "single_instance/single_instance_plugin.h"
#include "updater/updater_plugin.h"
#include "window_commands/window_commands.h"
#if KORVANE_HAVE_SQL
#include "sql_bridge/sql_bridge.h"
#endif

namespace korvane {

namespace {

// The thread-creation error in run() spells this size out as text, so change both together.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

// Exits through std::exit, which does not unwind the stack, so locals of the callers, such as the
// App in run(), are not destroyed.
[[noreturn]] void fatal(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(101);
}

// The deep-link plugin must stay in this list, since setup_hook looks it up and uses the result
// without a null check.
void register_plugins(App& app) {
  app.add_plugin(std::make_unique<SingleInstancePlugin>(on_second_instance));
  app.add_plugin(std::make_unique<DeepLinkPlugin>());
  app.add_plugin(std::make_unique<OpenerPlugin>());
  app.add_plugin(std::make_unique<NotificationPlugin>());
  app.add_plugin(std::make_unique<DialogPlugin>());
  app.add_plugin(std::make_unique<FsPlugin>());
  app.add_plugin(std::make_unique<ShellPlugin>());
  app.add_plugin(std::make_unique<UpdaterPlugin>());
  app.add_plugin(std::make_unique<ProcessPlugin>());
#if KORVANE_HAVE_SQL
  app.add_plugin(std::make_unique<SqlBridgePlugin>());
#endif
}

platform::WindowConfig window_config(const App& app, bool automation) {
  const AppContext& context = app.context();
  platform::UserFolders folders = platform::user_folders();
  platform::WindowConfig config;
  config.label = context.window.label;
  config.title = context.window.title;
  config.width = context.window.width;
  config.height = context.window.height;
  config.min_width = context.window.min_width;
  config.min_height = context.window.min_height;
  config.app_scheme = std::string(kAppScheme);
  config.app_host = std::string(kAppHost);
  // Built from the same scheme and host that is_app_origin compares against, so the start page
  // counts as the app's own. The slash is added here, so a window url of "index.html" needs none
  // of its own.
  config.start_url = std::string(kAppScheme) + "://" + std::string(kAppHost) + "/" + context.window.url;
  // Any theme text other than "dark" or "light" leaves the config's default in place.
  if (context.window.theme == "dark") config.theme = platform::Theme::dark;
  if (context.window.theme == "light") config.theme = platform::Theme::light;
  config.automation = automation;
  // The identifier in the path keeps this application's web data and cache apart from those of
  // others under the same user folders.
  config.storage_dir = folders.data + "/" + context.identifier + "/webview";
  config.cache_dir = folders.cache + "/" + context.identifier + "/webview";
  config.start_scripts = app.page_scripts();
  return config;
}

void open_main_window(App& app, bool automation) {
  platform::WindowCallbacks callbacks;
  // The page address and window label travel with each message, so a command is judged by where
  // that call came from. The reply is copied into the inner callback and can therefore outlive
  // this one.
  callbacks.on_message = [&app](platform::BridgeMessage message, std::function<void(platform::BridgeAnswer)> reply) {
    app.bridge().call_from_page(message.json, {message.page_url, message.window_label},
                                [reply](CommandOutcome outcome) {
                                  // Text that is already JSON is passed on as it is. Otherwise the
                                  // value is serialised here, with invalid UTF-8 replaced so that
                                  // dump does not throw.
                                  if (outcome.ok && outcome.json_text)
                                    reply({true, std::move(*outcome.json_text)});
                                  else if (outcome.ok)
                                    reply({true, outcome.value.dump(-1, ' ', false, Json::error_handler_t::replace)});
                                  else
                                    reply({false, outcome.error});
                                });
  };
  callbacks.on_page_reset = [&app] { app.events().forget_window(kMainWindowLabel); };
  // Closing the window is what lets run_main_loop return and run() finish.
  callbacks.on_closed = [] { platform::quit_main_loop(); };
  std::string error;
  auto window = platform::create_main_window(window_config(app, automation), *app.context().frontend,
                                             std::move(callbacks), error);
  if (!window) fatal("Failed to setup app: " + error);
  app.set_main_window(std::move(window));
}

}  // namespace

// Registration is best effort: the first failure is printed and ends the loop, and the result is
// still true. If the executable path is unknown, the first scheme already fails with that message.
bool setup_hook(App& app) {
  DeepLinkPlugin* deep_link = app.plugin<DeepLinkPlugin>();
  std::optional<std::string> executable = platform::current_executable();
  for (const std::string& scheme : deep_link->schemes()) {
    std::string error = executable ? platform::register_url_scheme(scheme, app.context().identifier,
                                                                   app.context().product_name, *executable)
                                   : "cannot find the running executable";
    if (!error.empty()) {
      std::cerr << "deep-link scheme registration failed: " << error << "\n";
      break;
    }
  }
  return true;
}

// A missing plugin or window is skipped, so a launch that arrives before the window exists still
// has its arguments handled, just without a focus request.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& /*cwd*/) {
  if (DeepLinkPlugin* deep_link = app.plugin<DeepLinkPlugin>()) deep_link->handle_args(args);
  if (platform::MainWindow* window = app.window(kMainWindowLabel)) window->request_focus();
}

void run() {
  std::optional<AppContext> context;
  std::string thread_error;
  bool context_failed = false;
  bool started = platform::run_on_thread_with_stack(kContextStackBytes, "create-context", [&] {
    try {
      // Exceptions are turned into a flag here so that none leaves the thread's function. The
      // captured locals are read right after the call, which relies on the work being finished by
      // then.
      context = create_app_context();
    } catch (...) {
      context_failed = true;
    }
  }, thread_error);
  if (!started) fatal("unable to create thread with 8MiB stack: " + thread_error);
  if (context_failed || !context) fatal("the generated application context failed during creation");

  std::vector<std::string> args = platform::command_line();
  bool automation = false;
  // Starts at 1 to skip the program path. The flag must match a whole argument.
  for (std::size_t i = 1; i < args.size(); ++i) automation = automation || args[i] == kAutomationFlag;

  std::optional<App> app;
  try {
    // The context is moved from here, so later code reads it through app->context().
    app.emplace(std::move(*context), args);
    register_app_commands(*app);
    register_event_commands(*app);
    register_window_commands(*app);
    register_plugins(*app);
    app->initialize_plugins();
  } catch (const std::exception& error) {
    fatal(std::string("error while running the application: ") + error.what());
  }

  std::vector<char*> argv;
  // These pointers refer to the strings in args, so args must not be changed or resized while the
  // toolkit may use them. The closing null follows the C convention and is not counted in argc.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  char** argv_data = argv.data();
  std::string toolkit_error;
  if (!platform::init_toolkit(argc, argv_data, toolkit_error)) fatal("Failed to setup app: " + toolkit_error);

  // Capturing locals by reference works because run() stays inside run_main_loop while the task
  // runs.
  platform::post_to_main([&] {
    std::string icon_error;
    if (!app->context().default_icon_pngs.empty())
      platform::set_default_window_icons(app->context().default_icon_pngs, icon_error);
    open_main_window(*app, automation);
    setup_hook(*app);
  });
  platform::run_main_loop();
  // The window goes before the App is destroyed, because its callbacks hold a reference to the
  // App.
  app->drop_main_window();
}

}  // namespace korvane
