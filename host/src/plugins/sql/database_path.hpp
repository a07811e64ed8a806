#pragma once

#include <filesystem>
#include <string>

namespace korvane::sql {

// Maps "sqlite:<file>" to <config dir>/<app identifier>/<file>, where the config
// dir is $XDG_CONFIG_HOME or else $HOME/.config. Only a bare file name is
// accepted, so a connection string cannot reach outside the app's folder.
std::filesystem::path resolve_database_path(const std::string& connection,
                                            const std::string& app_identifier);

// The per-user configuration directory, read from the environment at each call.
std::filesystem::path user_config_dir();

}  // namespace korvane::sql
