/*
 * Writes the request body to a path that was granted earlier, on a worker thread so that disk
 * waits do not block the main loop. Errors from each step become `CommandError`s with the same
 * text.
 */
#include "fs/write_text_file_command.h"

#include "command_args.h"
#include "fs/text_file_write.h"

namespace korvane {

void register_write_text_file_command(App& app, std::shared_ptr<SavedPathRegistry> saved_paths) {
  app.bridge().add("plugin:fs|write_text_file", RunOn::worker, [saved_paths](const CommandRequest& request) -> Json {
    const Json* headers = find_arg(request.args, "headers");
    if (!headers || !headers->is_object()) throw CommandError(request.key + ": missing the \"path\" header");
    std::string path;
    try {
      path = decode_path_header(string_arg(request, *headers, "path"));
      // Uses up the grant before writing, so a failed write needs a new choice in the dialog.
      saved_paths->take(path);
      write_text_file(path, string_arg(request, request.args, "body"));
    } catch (const PathHeaderError& error) {
      throw CommandError(error.what());
    } catch (const PathNotGrantedError& error) {
      throw CommandError(error.what());
    } catch (const FileWriteError& error) {
      throw CommandError(error.what());
    }
    return nullptr;
  });
}

}  // namespace korvane
