// Per-user handler of a URL scheme: a desktop entry naming the scheme's MIME type and
// the default-handler line in mimeapps.list, both rewritten at every start.
#include <glib.h>
#include <glib/gstdio.h>

#include "desktop.h"
#include "desktop_entry.h"

namespace korvane::platform {

namespace {

// Clears the error to null as well, so the caller's pointer can be reused afterwards.
std::string take_error(GError*& error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

// Returns an empty string on success, otherwise the reason. Identifier "org.example" with scheme
// "demo" writes org.example.desktop and makes it the default for x-scheme-handler/demo. The entry
// is written first, so the default line never names a file that failed to be written.
std::string register_url_scheme(std::string_view scheme, std::string_view identifier, std::string_view app_name,
                                std::string_view executable) {
  std::string desktop_name = std::string(identifier) + ".desktop";
  std::string mime_type = "x-scheme-handler/" + std::string(scheme);
  g_autofree char* applications = g_build_filename(g_get_user_data_dir(), "applications", nullptr);
  // The mode applies only to directories created here; an existing one counts as success.
  if (g_mkdir_with_parents(applications, 0700) != 0) return std::string("cannot create ") + applications;

  GError* error = nullptr;
  std::string entry = korvane::desktop_entry_text(app_name, executable, mime_type);
  g_autofree char* entry_path = g_build_filename(applications, desktop_name.c_str(), nullptr);
  if (!g_file_set_contents(entry_path, entry.c_str(), static_cast<gssize>(entry.size()), &error))
    return take_error(error);

  const char* config = g_get_user_config_dir();
  if (g_mkdir_with_parents(config, 0700) != 0) return std::string("cannot create ") + config;
  g_autofree char* list_path = g_build_filename(config, "mimeapps.list", nullptr);
  g_autoptr(GKeyFile) list = g_key_file_new();
  // A missing list is normal and starts empty. One that exists but cannot be parsed ends the call
  // before the save, so the user's other defaults are not overwritten.
  if (g_file_test(list_path, G_FILE_TEST_EXISTS) &&
      !g_key_file_load_from_file(list, list_path, GKeyFileFlags(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                 &error))
    return take_error(error);
  // Replaces this one key; other entries, comments and translations loaded above are saved back.
  g_key_file_set_string(list, "Default Applications", mime_type.c_str(), desktop_name.c_str());
  if (!g_key_file_save_to_file(list, list_path, &error)) return take_error(error);
  return {};
}

}  // namespace korvane::platform
