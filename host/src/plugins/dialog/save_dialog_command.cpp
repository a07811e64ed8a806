/*
 * Turns a page's save request into a native dialog and answers when the user is done. The options
 * are checked first, and a bad one is answered as a failure without opening a dialog. A chosen
 * path is recorded in the shared registry before it is sent back.
 */
#include "dialog/save_dialog_command.h"

#include "command_args.h"
#include "desktop_services.h"

namespace korvane {

namespace {

platform::SaveDialogRequest read_request(const CommandRequest& request) {
  platform::SaveDialogRequest dialog;
  const Json* options = find_arg(request.args, "options");
  // The options are optional as a whole: absent or null gives a dialog with default settings.
  if (!options) return dialog;
  if (!options->is_object()) throw CommandError(request.key + ": \"options\" must be an object");
  // `find_arg` treats null as absent, so null keeps the default, while a value of another type
  // makes `string_arg` throw.
  if (find_arg(*options, "title")) dialog.title = string_arg(request, *options, "title");
  if (find_arg(*options, "defaultPath")) dialog.default_path = string_arg(request, *options, "defaultPath");
  if (const Json* filters = find_arg(*options, "filters")) {
    if (!filters->is_array()) throw CommandError(request.key + ": \"filters\" must be a list");
    for (const Json& filter : *filters) {
      platform::FileFilter wanted;
      // A filter that is not an object is also caught here, reported as a missing "name".
      wanted.name = string_arg(request, filter, "name");
      const Json* extensions = find_arg(filter, "extensions");
      if (!extensions || !extensions->is_array())
        throw CommandError(request.key + ": each filter needs a list of \"extensions\"");
      for (const Json& extension : *extensions) {
        if (!extension.is_string()) throw CommandError(request.key + ": filter extensions must be strings");
        wanted.extensions.push_back(extension.get<std::string>());
      }
      dialog.filters.push_back(std::move(wanted));
    }
  }
  return dialog;
}

}  // namespace

void register_save_dialog_command(App& app, std::shared_ptr<SavedPathRegistry> saved_paths) {
  app.bridge().add_async("plugin:dialog|save", [saved_paths](const CommandRequest& request, Responder respond) {
    platform::SaveDialogRequest dialog;
    try {
      dialog = read_request(request);
    } catch (const CommandError& error) {
      return respond(CommandOutcome::failure(error.what()));
    }
    platform::show_save_dialog(dialog, [saved_paths, respond](std::optional<std::string> path) {
      // Cancelling is a success with null, so the page can tell it from an error.
      if (!path) return respond(CommandOutcome::success(nullptr));
      // Granted before the reply, because the page may send its write as soon as it has the path.
      saved_paths->grant(*path);
      respond(CommandOutcome::success(*path));
    });
  });
}

}  // namespace korvane
