/*
 * Decides whether a page may call a native command, by checks that must all pass: the command is
 * in a fixed table, the page comes from the app's own origin, and the call comes from the main
 * window. The first check that fails supplies the refusal text. A separate prefix test decides
 * which addresses the opener accepts. Nothing here changes at run time, so the functions share no
 * mutable state and need no lock.
 */
#include "permissions.h"

#include <algorithm>
#include <array>

#include "app_identity.h"

namespace korvane {

namespace {

// The array size must be kept equal to the number of entries. Too many entries fail to compile,
// but too few compile and leave empty views at the end, which an empty key would then match.
// Entries are full keys of the form "plugin:name|command", grouped by plugin only for reading.
constexpr std::array<std::string_view, 124> kPermitted = {
    // app
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name", "plugin:app|register_listener",
    "plugin:app|remove_listener", "plugin:app|supports_multiple_windows", "plugin:app|version",
    "plugin:app|shell_version",
    // dialog
    "plugin:dialog|save",
    // event
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    // fs
    "plugin:fs|write_text_file",
    // image
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size",
    // menu
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
    "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu", "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu", "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    // notification
    "plugin:notification|batch", "plugin:notification|cancel", "plugin:notification|check_permissions",
    "plugin:notification|create_channel", "plugin:notification|delete_channel", "plugin:notification|get_active",
    "plugin:notification|get_pending", "plugin:notification|is_permission_granted",
    "plugin:notification|list_channels", "plugin:notification|notify", "plugin:notification|permission_state",
    "plugin:notification|register_action_types", "plugin:notification|register_listener",
    "plugin:notification|remove_active", "plugin:notification|request_permission", "plugin:notification|show",
    // opener
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
    // path
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve", "plugin:path|resolve_directory",
    // process
    "plugin:process|exit", "plugin:process|restart",
    // resources
    "plugin:resources|close",
    // shell
    "plugin:shell|open",
    // sql
    "plugin:sql|close", "plugin:sql|execute", "plugin:sql|load", "plugin:sql|select",
    // tray
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template", "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path", "plugin:tray|set_title",
    "plugin:tray|set_tooltip", "plugin:tray|set_visible",
    // updater
    "plugin:updater|check", "plugin:updater|download", "plugin:updater|download_and_install",
    "plugin:updater|install",
    // webview
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position", "plugin:webview|webview_size",
    // window
    "plugin:window|activity_name", "plugin:window|available_monitors", "plugin:window|current_monitor",
    "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
    "plugin:window|inner_size", "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|set_theme",
    "plugin:window|theme", "plugin:window|title",
};

}  // namespace

// The span points into a constant with static storage, so callers may keep it for the life of the
// program.
std::span<const std::string_view> permitted_commands() { return kPermitted; }

bool is_permitted_command(std::string_view key) {
  // An exact, case-sensitive comparison over the whole table. There are no wildcards, so a new
  // command stays refused until its full key is added, and the order of entries does not matter.
  return std::find(kPermitted.begin(), kPermitted.end(), key) != kPermitted.end();
}

bool is_app_origin(std::string_view page_url) {
  // scheme "://" host, then the end or a path, query or fragment; no user info, no port.
  std::string prefix = std::string(kAppScheme) + "://" + std::string(kAppHost);
  // Case-sensitive, so the address must spell the scheme and host exactly as the constants do.
  if (!page_url.starts_with(prefix)) return false;
  std::string_view rest = page_url.substr(prefix.size());
  // The character after the host is checked because the prefix alone would also accept a longer
  // host name. After the host, "/index.html" and "?a=1" pass, while ".example" and ":8080" fail.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The order of the checks fixes which reason the caller sees: an unknown command from a foreign
// page is reported as not permitted, not as a wrong origin. The key is repeated in each refusal.
PermissionDecision decide_command(std::string_view key, const CallOrigin& origin) {
  if (!is_permitted_command(key)) return {false, std::string(key) + " not allowed: the command is not permitted"};
  if (!is_app_origin(origin.page_url))
    return {false, std::string(key) + " not allowed: the calling page is not served by the application"};
  // Only the main window's label passes, so calls from a window with another label are refused
  // even for listed commands and the app's own pages.
  if (origin.window_label != kMainWindowLabel)
    return {false, std::string(key) + " not allowed in window \"" + origin.window_label + "\""};
  return {true, {}};
}

bool opener_scope_allows(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
    if (url.starts_with(prefix)) return true;
  return false;
}

}  // namespace korvane
