/*
 * Turns a connection string into a file path below the user's configuration folder. The string is
 * checked before the environment is read, so a malformed one is reported even when no folder can
 * be found. Only the path is computed: creating the folder or the file is left to the caller.
 */
#include "plugins/sql/database_path.hpp"

#include <cstdlib>
#include <string_view>

#include "plugins/sql/sql_errors.hpp"

namespace korvane::sql {

namespace {

constexpr std::string_view kScheme = "sqlite:";

// Returns what follows the scheme, so "sqlite:notes.db" gives "notes.db"; the scheme is matched
// case-sensitively.
std::string checked_file_name(const std::string& connection) {
  if (!connection.starts_with(kScheme)) {
    throw InvalidConnectionString("unsupported connection string \"" + connection +
                                  "\": expected sqlite:<file name>");
  }
  std::string name = connection.substr(kScheme.size());
  if (name.empty()) {
    throw InvalidConnectionString("connection string \"" + connection + "\" names no file");
  }
  // Two dots are refused anywhere, so "a..b.db" fails too. A zero byte would end the name early
  // once it is passed on as a C string.
  const bool unsafe = name.find('/') != std::string::npos ||
                      name.find('\\') != std::string::npos ||
                      name.find("..") != std::string::npos ||
                      name.find('\0') != std::string::npos;
  if (unsafe) {
    throw InvalidConnectionString("connection string \"" + connection +
                                  "\" must name a plain file, without folders or \"..\"");
  }
  return name;
}

}  // namespace

std::filesystem::path user_config_dir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // Relative values are invalid per the XDG base-directory rules and ignored.
  if (xdg != nullptr && *xdg != '\0' && std::filesystem::path(xdg).is_absolute()) {
    return std::filesystem::path(xdg);
  }
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset; it would otherwise give ".config" relative to the working
  // folder.
  if (home == nullptr || *home == '\0') {
    throw SqlError("cannot locate the configuration folder: neither XDG_CONFIG_HOME nor HOME is set");
  }
  return std::filesystem::path(home) / ".config";
}

std::filesystem::path resolve_database_path(const std::string& connection,
                                            const std::string& app_identifier) {
  const std::string name = checked_file_name(connection);
  return user_config_dir() / app_identifier / name;
}

}  // namespace korvane::sql
