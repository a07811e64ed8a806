// The gateway program: reads its flags and env file, then serves; --init-env writes a new installation's keys.
#include "db/db_pool.hpp"
#include "config/env_file.hpp"
#include "http/http_server.hpp"
#include "http/router.hpp"

#include <sodium.h>

#include "auth/base64url.hpp"
#include "auth/jwt.hpp"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Splits at commas and drops empty items, so "a,,b" gives two entries and an empty text gives
// none. Spaces are kept as part of an item.
std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) out.push_back(item);
  }
  return out;
}

// Raises the descriptor limit as far as allowed and leaves room for the pool, logs and stored files.
std::size_t connection_cap(std::size_t wanted, std::size_t pool_size) {
  // Without a readable limit the cap falls back to at most 256 connections.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return std::min<std::size_t>(wanted, 256);
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    // A process may move its soft limit up to the hard one without privileges; the target is held
    // to 65536 even where the hard limit is higher or infinite. If setrlimit refuses, the limit
    // read earlier stays in use.
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(limit.rlim_max, 65536);
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  std::size_t reserve = 64 + 2 * pool_size;
  // A pool of 8 reserves 64 + 16 = 80 descriptors, so a limit of 1024 leaves room for 944
  // connections. The comparison comes before the subtraction because the values are unsigned and
  // would wrap; a limit of 96 or less gives the floor of 16.
  std::size_t room = limit.rlim_cur > reserve + 16 ? static_cast<std::size_t>(limit.rlim_cur) - reserve : 16;
  return std::min(wanted, room);
}

// Returns 2, so main can end with `return usage()` and scripts can tell a wrong command line from
// a failed start, which returns 1.
int usage() {
  std::cerr << "usage: korvane-backend --db <conninfo> --env <file> [--port <n>] [--pool <n>] [--storage-dir <dir>] [--enable-fault-switch]\n"
               "                      [--max-connections <n>] [--header-timeout-ms <n>] [--heartbeat-timeout-ms <n>]\n"
               "                      [--pool-waiting-per-caller <n>] [--pool-wait-ms <n>] [--write-timeout-ms <n>] [--answer-budget-mb <n>]\n"
               "                      [--signups-per-address <n>] [--signups-overall <n>] [--signup-window-seconds <n>]\n"
               "       korvane-backend --init-env <file> [--port <n>]\n";
  return 2;
}

// Writes a new installation secret and the anon key made from it; an existing file is left alone.
int init_env(const std::string& path, unsigned short port) {
  struct stat st;
  // An existing file counts as success, which makes repeated runs harmless to an installation: a
  // new secret would invalidate the tokens signed with the old one.
  if (stat(path.c_str(), &st) == 0) return 0;
  std::string secret = korvane::random_token_base64url(48);
  std::string ref;
  const char* letters = "abcdefghijklmnopqrstuvwxyz";
  // Maps each character's code onto a lowercase letter: '0' is 48, and 48 % 26 = 22 picks 'w'.
  for (unsigned char c : korvane::random_hex(10)) ref.push_back(letters[c % 26]);
  long long now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
  // The anon key is a token signed with the secret written beside it, so the two must stay
  // together: changing the secret alone makes the key fail verification. It expires after ten
  // years of 365 days.
  korvane::JwtSigner signer(secret);
  std::string anon = signer.sign(
      {{"iss", "supabase"}, {"ref", ref}, {"role", "anon"}, {"iat", now}, {"exp", now + 10LL * 365 * 24 * 3600}});
  // Set before the file is opened, so it is created without group or other permissions instead of
  // being narrowed afterwards.
  umask(077);
  std::ofstream out(path);
  out << "BACKEND_URL=http://127.0.0.1:" << port << "\n"
      << "BACKEND_ANON_KEY=" << anon << "\n"
      << "BACKEND_JWT_SECRET=" << secret << "\n";
  // Closing flushes the buffered text and records a failed write in the stream state, which the
  // return value then reports.
  out.close();
  chmod(path.c_str(), 0600);
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Answers of many megabytes come and go: each gets its own mapping, handed back to the system when freed,
  // instead of a heap that keeps the largest size it ever held.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Comes before the --init-env branch as well as the server start, so libsodium is ready for
  // either. A result of 1 means it was already initialised, hence the test for negative values
  // only.
  if (sodium_init() < 0) {
    std::cerr << "[backend] libsodium failed to start\n";
    return 1;
  }
  unsigned short port = 54321;
  std::size_t pool_size = 8;
  std::string conninfo, env_path, init_path;
  std::string storage_dir;
  bool faults = false;
  korvane::ServeOptions serve;
  korvane::SignupLimit::Limits signups;
  korvane::WaitBounds waits;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the following argument and advances i past it. At the end of the line it yields an
    // empty text, which atoi reads as 0, so the numeric flags fall to their lower bounds: a
    // trailing --pool gives 1.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--port") port = static_cast<unsigned short>(std::atoi(next().c_str()));
    else if (arg == "--db") conninfo = next();
    else if (arg == "--env") env_path = next();
    else if (arg == "--pool") pool_size = static_cast<std::size_t>(std::max(1, std::atoi(next().c_str())));
    else if (arg == "--enable-fault-switch") faults = true;
    else if (arg == "--storage-dir") storage_dir = next();
    else if (arg == "--init-env") init_path = next();
    else if (arg == "--max-connections") serve.max_connections = static_cast<std::size_t>(std::max(1, std::atoi(next().c_str())));
    else if (arg == "--header-timeout-ms") serve.header_timeout = std::chrono::milliseconds(std::max(100, std::atoi(next().c_str())));
    else if (arg == "--heartbeat-timeout-ms") serve.heartbeat_timeout = std::chrono::milliseconds(std::max(100, std::atoi(next().c_str())));
    else if (arg == "--write-timeout-ms") serve.write_stall_timeout = std::chrono::milliseconds(std::max(100, std::atoi(next().c_str())));
    else if (arg == "--answer-budget-mb") serve.answer_budget_bytes = static_cast<std::size_t>(std::max(1, std::atoi(next().c_str()))) << 20;
    else if (arg == "--pool-waiting-per-caller") waits.per_caller = static_cast<std::size_t>(std::max(1, std::atoi(next().c_str())));
    else if (arg == "--pool-wait-ms") waits.longest = std::chrono::milliseconds(std::max(10, std::atoi(next().c_str())));
    else if (arg == "--signups-per-address") signups.per_address = std::max(0, std::atoi(next().c_str()));
    else if (arg == "--signups-overall") signups.overall = std::max(0, std::atoi(next().c_str()));
    else if (arg == "--signup-window-seconds") signups.window_ms = 1000LL * std::max(1, std::atoi(next().c_str()));
    else return usage();
  }
  // Handled ahead of the required flags, because writing a new env file needs neither a database
  // nor an existing file.
  if (!init_path.empty()) return init_env(init_path, port);
  // A port of 0 would let the system choose one, while public_url is built from the number given
  // here. Text that is not a number also arrives as 0 and is refused.
  if (conninfo.empty() || env_path.empty() || port == 0) return usage();

  auto env = korvane::read_env_file(env_path);
  // Indexing the map inserts an empty text for a missing key, so an absent secret has size 0 and
  // fails the same length test as a short one.
  if (!env || (*env)["BACKEND_JWT_SECRET"].size() < 32) {
    std::cerr << "[backend] " << env_path << " must hold BACKEND_JWT_SECRET (at least 32 characters)\n";
    return 1;
  }
  korvane::GatewayConfig config;
  config.jwt_secret = (*env)["BACKEND_JWT_SECRET"];
  config.public_url = "http://127.0.0.1:" + std::to_string(port);
  config.fault_switch_enabled = faults;
  config.signup_limits = signups;
  config.database_conninfo = conninfo;
  // By default the storage directory sits beside the env file: /srv/app/gateway.env gives
  // /srv/app/storage, and a bare file name gives "storage" under the working directory.
  config.storage_dir = storage_dir.empty() ? (std::filesystem::path(env_path).parent_path() / "storage").string()
                                           : storage_dir;
  // The default applies only when the key is absent. A key that is present but empty gives an
  // empty list, not "*"; the redirect list follows the same rule.
  config.cors_origins = split_list(env->count("BACKEND_CORS_ORIGINS") ? (*env)["BACKEND_CORS_ORIGINS"] : "*");
  config.redirect_prefixes = split_list(env->count("BACKEND_REDIRECT_URLS") ? (*env)["BACKEND_REDIRECT_URLS"]
                                                                           : "com.bramblewicks.korvane.gym.desktop://");
  // Text that is not a number reads as 0 and becomes one second. Without the key, the config keeps
  // its own default.
  if (env->count("BACKEND_JWT_EXPIRY")) config.access_token_seconds = std::max(1LL, std::atoll((*env)["BACKEND_JWT_EXPIRY"].c_str()));

  try {
    // Declared before the router, which holds a reference to it, so the pool is destroyed last.
    // Exceptions from either constructor end in the handler below with exit code 1.
    korvane::DbPool pool(conninfo, pool_size, waits);
    korvane::Router router(config, pool);
    if (faults) std::cout << "[backend] fault switch enabled (test use only)" << std::endl;
    serve.port = port;
    // Also raises the process's descriptor limit as a side effect, so it runs before connections
    // are accepted. It can lower the requested maximum but not increase it.
    serve.max_connections = connection_cap(serve.max_connections, pool_size);
    return korvane::serve_loopback(router, serve);
  } catch (const std::exception& e) {
    std::cerr << "[backend] " << e.what() << "\n";
    return 1;
  }
}
