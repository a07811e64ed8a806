/*
 * Lets pages ask for permission and show desktop notifications. One permission store, in the
 * user's data folder, is shared by the three handlers, which read it again on each call, so an
 * answer saved by one is seen by the next. The page script gets the permission as it stood at
 * registration. The handlers run on workers, which keeps file access and calls to the notification
 * service off the main thread.
 */
#include "notification/notification_commands.h"

#include <memory>

#include "command_args.h"
#include "desktop.h"
#include "desktop_services.h"
#include "notification/notification_page_script.h"
#include "notification/permission_store.h"

namespace korvane {

void register_notification_commands(App& app) {
  auto store = std::make_shared<NotificationPermissionStore>(
      NotificationPermissionStore::file_in(platform::user_folders().data, app.context().identifier));
  std::optional<NotificationPermission> stored = store->load();
  // No stored answer is shown to the page as "default", the web's word for undecided.
  app.add_page_script(notification_page_script(stored ? permission_text(*stored) : "default"));

  CommandBridge& bridge = app.bridge();
  bridge.add("plugin:notification|is_permission_granted", RunOn::worker, [store](const CommandRequest&) -> Json {
    // An empty result compares unequal to `granted`, so undecided counts as false.
    return store->load() == NotificationPermission::granted;
  });

  // The desktop has no permission prompt of its own: a user's answer stays as stored;
  // without one, notifications are granted once a notification service answers.
  bridge.add("plugin:notification|request_permission", RunOn::worker, [store](const CommandRequest& request) -> Json {
    if (std::optional<NotificationPermission> answer = store->load()) return std::string(permission_text(*answer));
    if (!platform::notification_service_available()) return "denied";  // nothing decided, so nothing stored
    try {
      // Stored before the reply; if saving fails, the page gets an error, not "granted".
      store->save(NotificationPermission::granted);
    } catch (const PermissionStoreError& error) {
      throw CommandError(request.key + ": " + error.what());
    }
    return "granted";
  });

  std::string app_name = app.context().product_name;
  std::string desktop_entry = app.context().identifier;
  bridge.add("plugin:notification|notify", RunOn::worker,
             [store, app_name, desktop_entry](const CommandRequest& request) -> Json {
               const Json* options = find_arg(request.args, "options");
               if (!options || !options->is_object())
                 throw CommandError(request.key + ": missing the notification \"options\"");
               platform::DesktopNotification notification;
               notification.app_name = app_name;
               notification.desktop_entry = desktop_entry;
               notification.title = string_arg(request, *options, "title");
               if (find_arg(*options, "body")) notification.body = string_arg(request, *options, "body");
               // Checked here as well, because a page can send this command without asking for
               // permission first.
               if (store->load() != NotificationPermission::granted)
                 throw CommandError(request.key + ": notification permission has not been granted");
               // An empty string means the notification was shown.
               if (std::string error = platform::show_notification(notification); !error.empty())
                 throw CommandError(request.key + ": " + error);
               return nullptr;
             });
}

}  // namespace korvane
