/*
 * Registers the two updater commands and carries out their work on worker threads. A check
 * downloads and parses the manifest, and if the release is newer stores it under a numeric id that
 * the page receives as a handle. The install command takes that handle back, downloads the package
 * while sending progress to the page, verifies its signature and only then replaces the program
 * file. Both commands share one state object, and expected failures reach the caller as
 * CommandError.
 */
#include "updater/updater_commands.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

#include "command_args.h"
#include "desktop.h"
#include "updater/executable_install.h"
#include "updater/http_download.h"
#include "updater/minisign_verify.h"
#include "updater/update_manifest.h"

namespace korvane {

namespace {

// The fields above the mutex are filled in during registration, before the commands are added, and
// only read afterwards, so they need no lock. The mutex guards the map and the id counter.
struct UpdaterState {
  std::string endpoint;
  std::optional<MinisignPublicKey> public_key;
  std::string key_problem;  // why there is no key
  SemanticVersion current;
  std::string current_text;
  std::string user_agent;
  std::optional<std::string> executable;

  std::mutex mutex;
  std::map<std::uint64_t, UpdateRelease> found;  // by the handle's id
  std::uint64_t next_id = 1;
  std::atomic<bool> installing{false};
};

// Configuration problems are reported when a command is called, not at startup. Later code may
// dereference public_key because this check has passed.
void require_configured(const UpdaterState& state, const CommandRequest& request) {
  if (state.endpoint.empty()) throw CommandError(request.key + ": updater not configured: no update endpoint was built in");
  if (!state.public_key) throw CommandError(request.key + ": updater not configured: " + state.key_problem);
}

// Progress reaches the page through the caller's channel callback, in order, on the
// main thread.
std::function<void(Json)> channel_sender(App& app, std::string window_label, std::uint64_t channel) {
  return [&app, window_label = std::move(window_label), channel](Json message) {
    std::string script = EventHub::channel_script(channel, message);
    // The window is looked up by label on the main thread, when the script is about to run, since
    // it may have closed since the message was posted; the message is then dropped. The app is
    // held by reference and must outlive the posted work.
    platform::post_to_main([&app, window_label, script = std::move(script)] {
      if (platform::MainWindow* window = app.window(window_label)) window->evaluate_script(script);
    });
  };
}

Json check(UpdaterState& state, const CommandRequest& request) {
  require_configured(state, request);
  std::string manifest;
  try {
    manifest = http_get({state.endpoint, {"Accept: application/json"}, state.user_agent});
  } catch (const DownloadError& error) {
    throw CommandError(std::string("update check failed: ") + error.what());
  }
  UpdateRelease release;
  try {
    release = parse_update_manifest(manifest, current_platform_key());
  } catch (const ManifestError& error) {
    throw CommandError(error.what());
  }
  // Equal and older versions give null, meaning no update. Build metadata does not count, so
  // 1.2.0+b is not offered to a program at 1.2.0.
  if (!(release.version > state.current)) return nullptr;

  // Taken only after the download and parsing, so a slow server does not block other commands that
  // need the map.
  std::lock_guard lock(state.mutex);
  std::uint64_t id = state.next_id++;
  Json handle = {{"rid", id},
                 {"currentVersion", state.current_text},
                 {"version", release.version_text},
                 {"date", release.pub_date ? Json(*release.pub_date) : Json(nullptr)},
                 {"body", release.notes}};
  // Moved last, because the handle above still reads the release's fields.
  state.found[id] = std::move(release);
  return handle;
}

Json download_and_install(App& app, UpdaterState& state, const CommandRequest& request) {
  require_configured(state, request);
  const Json* rid = find_arg(request.args, "rid");
  const Json* channel = find_arg(request.args, "onEvent");
  // Both ids must be non-negative integers; a string, a fraction or a negative number is treated
  // like a missing argument.
  if (!rid || !rid->is_number_unsigned()) throw CommandError(request.key + ": missing the update handle (\"rid\")");
  if (!channel || !channel->is_number_unsigned())
    throw CommandError(request.key + ": missing the progress channel (\"onEvent\")");
  if (!state.executable) throw CommandError(request.key + ": cannot find the running program's file");

  UpdateRelease release;
  {
    std::lock_guard lock(state.mutex);
    auto found = state.found.find(rid->get<std::uint64_t>());
    if (found == state.found.end())
      throw CommandError(request.key + ": unknown update handle; check for updates again");
    // Copied so that the lock is released before the long download. The entry stays in the map, so
    // the same handle can be used again after a failed attempt.
    release = found->second;
  }
  // The exchange sets the flag and returns its old value in one step, so of two simultaneous calls
  // exactly one continues. The loser throws before the guard below exists and thus does not clear
  // the winner's flag.
  if (state.installing.exchange(true)) throw CommandError(request.key + ": an update is already being installed");
  // Clears the flag on every way out, exceptions included; otherwise one failed download would
  // block later installs until restart.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag = false; }
  } done{state.installing};

  auto send = channel_sender(app, request.origin.window_label, channel->get<std::uint64_t>());
  // The callbacks refer to the local send function, which outlives them because http_get returns
  // before this function does. The Finished event marks the end of the download only; verification
  // and replacement follow it and can still fail.
  DownloadProgress progress{
      [&send](std::optional<std::uint64_t> length) {
        Json data = Json::object();
        // Left out when the server did not state a length, so the page has to cope without a
        // total.
        if (length) data["contentLength"] = *length;
        send({{"event", "Started"}, {"data", data}});
      },
      [&send](std::size_t chunk) { send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}}); },
      [&send] { send({{"event", "Finished"}}); }};

  std::string package;
  try {
    package = http_get({release.url, {}, state.user_agent}, &progress);
  } catch (const DownloadError& error) {
    throw CommandError(std::string("update download failed: ") + error.what());
  }
  try {
    // Has to come before the installation: the bytes that replace the program are the same
    // in-memory bytes that were verified here, not a copy read again from elsewhere.
    verify_minisign(*state.public_key, release.signature, package);
  } catch (const SignatureError& error) {
    throw CommandError(std::string("update refused, its signature does not verify: ") + error.what());
  }
  try {
    install_replacing(*state.executable, package);
  } catch (const InstallError& error) {
    throw CommandError(std::string("update not installed: ") + error.what());
  }
  // Success means the file on disk was replaced; the running process goes on with the old program,
  // as nothing here restarts it.
  return nullptr;
}

}  // namespace

// Missing or malformed updater settings do not stop registration. They leave the endpoint or key
// empty, and require_configured explains this when a command is called. Only the first entry of
// "endpoints" is used.
void register_updater_commands(App& app, const Json& settings) {
  auto state = std::make_shared<UpdaterState>();
  if (const Json* endpoints = find_arg(settings, "endpoints"); endpoints && endpoints->is_array() &&
                                                                 !endpoints->empty() && (*endpoints)[0].is_string())
    state->endpoint = (*endpoints)[0].get<std::string>();
  const Json* pubkey = find_arg(settings, "pubkey");
  if (!pubkey || !pubkey->is_string() || pubkey->get<std::string>().empty()) {
    state->key_problem = "no update public key was built in";
  } else {
    try {
      state->public_key = MinisignPublicKey::parse(pubkey->get<std::string>());
    } catch (const SignatureError& error) {
      state->key_problem = std::string("the built-in update public key is unusable: ") + error.what();
    }
  }
  // Not caught here, so an application version that is not MAJOR.MINOR.PATCH makes registration
  // itself throw VersionError.
  state->current = SemanticVersion::parse(app.context().version);
  state->current_text = app.context().version;
  state->user_agent = app.context().package.package_name + "/" + app.context().version;
  // Read now: once an update has replaced the file, the running image's link names a
  // deleted file.
  state->executable = platform::current_executable();

  // Each handler holds a share of the state, which therefore lives as long as either command is
  // registered. Running on a worker keeps the blocking download off the main thread.
  app.bridge().add("plugin:updater|check", RunOn::worker,
                   [state](const CommandRequest& request) -> Json { return check(*state, request); });
  app.bridge().add("plugin:updater|download_and_install", RunOn::worker, [&app, state](const CommandRequest& request) {
    return download_and_install(app, *state, request);
  });
}

}  // namespace korvane
