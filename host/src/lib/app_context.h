#pragma once
// Everything fixed at build time that the application is built from.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command_bridge.h"
#include "embedded_table.h"

namespace korvane {

struct PackageInfo {
  std::string name;
  std::string version;
  std::vector<std::string> authors;
  std::string description;
  std::string package_name;
};

struct WindowEntry {
  std::string label;
  std::string title;
  std::string url;   // relative to the app's origin
  int width = 0, height = 0;
  int min_width = 0, min_height = 0;
  std::string theme;  // "dark"
};

struct AppContext {
  std::string product_name;
  std::string identifier;
  std::string version;
  WindowEntry window;
  Json plugin_settings;                 // keyed by plugin name
  const EmbeddedTable* frontend = nullptr;
  std::vector<std::string> default_icon_pngs;  // empty when the icon could not be loaded
  PackageInfo package;
  std::span<const std::string_view> permitted_commands;
};

AppContext create_app_context();

}  // namespace korvane
