/*
 * Builds the application's fixed description in one pass from the identity constants, the
 * permission list and two embedded tables. The front end is kept as a pointer to its table, while
 * the icons are decompressed here at once. Plugin settings form one JSON object, later looked up
 * by plugin name.
 */
#include "app_context.h"

#include "app_identity.h"
#include "asset_lookup.h"
#include "permissions.h"

#ifndef KORVANE_UPDATE_ENDPOINT
#define KORVANE_UPDATE_ENDPOINT ""
#endif
#ifndef KORVANE_UPDATE_PUBKEY
#define KORVANE_UPDATE_PUBKEY ""
#endif

namespace korvane {

extern const EmbeddedTable kFrontendTable;
extern const EmbeddedTable kIconTable;

namespace {

// In the order of the icon resource; the window manager picks the size it needs.
constexpr std::string_view kIconKeys[] = {"/32x32.png", "/16x16.png", "/24x24.png",
                                          "/48x48.png", "/64x64.png", "/256x256.png"};

std::vector<std::string> load_default_icons() {
  std::vector<std::string> images;
  for (std::string_view key : kIconKeys) {
    const EmbeddedFile* file = find_embedded(kIconTable, key);
    std::string png;
    // A key that is missing or does not decompress is skipped, so the result can be shorter than
    // the key list and its positions need not match it.
    if (file && decompress_embedded(*file, png)) images.push_back(std::move(png));
  }
  return images;
}

}  // namespace

AppContext create_app_context() {
  AppContext context;
  context.product_name = std::string(kProductName);
  context.identifier = std::string(kIdentifier);
  context.version = std::string(kVersion);
  context.window = {std::string(kMainWindowLabel), std::string(kMainWindowTitle), "index.html", kWindowWidth,
                    kWindowHeight, kWindowMinWidth, kWindowMinHeight, "dark"};
  // A braced pair starting with a string becomes an object member here, while Json::array keeps
  // the one-item lists as arrays.
  context.plugin_settings = {
      {"deep-link", {{"desktop", {{"schemes", Json::array({std::string(kIdentifier)})}}}}},
      {"updater",
       {{"dialog", false}, {"endpoints", Json::array({KORVANE_UPDATE_ENDPOINT})}, {"pubkey", KORVANE_UPDATE_PUBKEY}}},
  };
  context.frontend = &kFrontendTable;
  context.default_icon_pngs = load_default_icons();
  context.package = {std::string(kProductName), std::string(kVersion), {std::string(kAuthor)},
                     std::string(kDescription), std::string(kPackageName)};
  context.permitted_commands = permitted_commands();
  return context;
}

}  // namespace korvane
