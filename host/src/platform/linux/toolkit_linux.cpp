// Main loop, threads, per-user folders and the executable's own path.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include "desktop.h"

namespace korvane::platform {

// Takes argc and argv by reference because GTK removes the options it recognises. The signal
// sources are added only once a display is open; on failure the signals keep their earlier
// behaviour.
bool init_toolkit(int& argc, char**& argv, std::string& error) {
  if (gtk_init_check(&argc, &argv)) {
    // Ending by a signal still releases the single-instance lock and its socket.
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
      g_unix_signal_add(signal, [](gpointer) -> gboolean {
        // GLib dispatches this from the main loop, not inside the signal handler itself, so
        // ordinary GTK calls are allowed here.
        quit_main_loop();
        // Keeps the source installed, so a second signal is still caught instead of being lost.
        return G_SOURCE_CONTINUE;
      }, nullptr);
    return true;
  }
  error = "cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)";
  return false;
}

void run_main_loop() { gtk_main(); }

void quit_main_loop() {
  // Outside a running loop the level is 0 and the call does nothing; with nested loops only the
  // innermost one ends.
  if (gtk_main_level() > 0) gtk_main_quit();
}

// If the calling thread already owns the default main context, GLib runs the job before this
// returns; otherwise the job is queued for the main loop.
void post_to_main(std::function<void()> job) {
  // The heap copy outlives this call; the destroy callback deletes it once the job has run.
  auto* heap_job = new std::function<void()>(std::move(job));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap_job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Blocks until the job has finished, which is why the job can be passed by reference and `start`
// can live on this stack. False means the thread never started and the job did not run.
bool run_on_thread_with_stack(std::size_t stack_bytes, const char* name, const std::function<void()>& job,
                              std::string& error) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  int status = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  struct Start {
    const std::function<void()>* job;
    const char* name;
  } start{&job, name};
  if (status == 0) {
    status = pthread_create(
        &thread, &attributes,
        [](void* data) -> void* {
          auto* s = static_cast<Start*>(data);
          // Linux accepts at most 15 characters here; a longer name is refused and the thread
          // keeps its inherited one.
          pthread_setname_np(pthread_self(), s->name);
          (*s->job)();
          return nullptr;
        },
        &start);
  }
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    // The pthread calls return their error code instead of setting errno.
    error = std::strerror(status);
    return false;
  }
  pthread_join(thread, nullptr);
  return true;
}

UserFolders user_folders() {
  return {g_get_user_config_dir(), g_get_user_data_dir(), g_get_user_cache_dir(), g_get_user_runtime_dir()};
}

std::optional<std::string> current_executable() {
  g_autofree char* path = g_file_read_link("/proc/self/exe", nullptr);
  if (!path) return std::nullopt;
  return std::string(path);
}

std::optional<std::string> current_directory() {
  char buffer[4096];
  if (!::getcwd(buffer, sizeof buffer)) return std::nullopt;
  return std::string(buffer);
}

std::vector<std::string> command_line() {
  std::vector<std::string> args;
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents("/proc/self/cmdline", &contents, &length, nullptr)) return args;
  std::string_view all(contents, length);
  // Each argument ends in a NUL: "app\0--x\0" gives "app" and "--x", and an empty argument between
  // two NULs is kept. A last piece without a NUL is taken whole.
  while (!all.empty()) {
    std::size_t end = all.find('\0');
    args.emplace_back(all.substr(0, end));
    if (end == std::string_view::npos) break;
    all.remove_prefix(end + 1);
  }
  g_free(contents);
  return args;
}

bool set_default_window_icons(const std::vector<std::string>& png_images, std::string& error) {
  GList* icons = nullptr;
  for (const std::string& png : png_images) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GError* failure = nullptr;
    if (gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), &failure) &&
        gdk_pixbuf_loader_close(loader, &failure)) {
      // The loader owns its pixbuf, so the extra reference keeps the image alive after the loader
      // is released below.
      icons = g_list_append(icons, g_object_ref(gdk_pixbuf_loader_get_pixbuf(loader)));
    } else {
      error = failure ? failure->message : "unreadable PNG";
      g_clear_error(&failure);
      // A loader has to be closed before its last reference goes, even after a failed write.
      gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
  }
  // One decoded image is enough for success; a bad one is skipped.
  if (!icons) {
    if (error.empty()) error = "no icon images";
    return false;
  }
  gtk_window_set_default_icon_list(icons);
  // GTK has taken its own copy of the list and its own references, so ours are dropped.
  g_list_free_full(icons, g_object_unref);
  return true;
}

}  // namespace korvane::platform
