# The plugins' toolkit-free rules and mechanics, kept apart so they can be tested alone.
find_package(PkgConfig REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(CORES_SODIUM REQUIRED IMPORTED_TARGET libsodium)

add_library(korvane_plugin_cores STATIC
  "${CMAKE_CURRENT_LIST_DIR}/fs/saved_path_registry.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/fs/text_file_write.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/notification/permission_store.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/opener/open_url_rule.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/shell/shell_open_rule.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/updater/executable_install.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/updater/http_download.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/updater/minisign_verify.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/updater/semantic_version.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/updater/update_manifest.cpp"
)
target_include_directories(korvane_plugin_cores PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_link_libraries(korvane_plugin_cores
  PUBLIC nlohmann_json::nlohmann_json
  PRIVATE CURL::libcurl PkgConfig::CORES_SODIUM)


# The plugin commands built on the cores; they reach the desktop through the platform layer.
target_sources(korvane_plugins PRIVATE
  "${CMAKE_CURRENT_LIST_DIR}/dialog/save_dialog_command.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/fs/write_text_file_command.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/notification/notification_commands.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/notification/notification_page_script.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/opener/open_url_command.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/process/process_commands.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/shell/shell_open_command.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/updater/updater_commands.cpp"
)
target_link_libraries(korvane_plugins PUBLIC korvane_plugin_cores)
