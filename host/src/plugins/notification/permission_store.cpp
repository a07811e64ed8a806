/*
 * Keeps the answer to the permission request as one small JSON object on disk. Saving writes a
 * temporary file and renames it over the target; loading accepts just the two words that
 * permission_text produces, so both directions must agree on them. Loading turns trouble into an
 * empty result, while saving throws PermissionStoreError.
 */
#include "notification/permission_store.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>
#include <unistd.h>

namespace korvane {

namespace fs = std::filesystem;

std::string_view permission_text(NotificationPermission permission) {
  return permission == NotificationPermission::granted ? "granted" : "denied";
}

std::string NotificationPermissionStore::file_in(std::string_view data_home, std::string_view identifier) {
  return (fs::path(data_home) / identifier / "notification-permission.json").string();
}

std::optional<NotificationPermission> NotificationPermissionStore::load() const {
  std::ifstream in(file_, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json stored = nlohmann::json::parse(text.str(), nullptr, false);
  // With exceptions switched off, parse marks broken text as discarded instead of throwing. The
  // key is checked here because the lookup below needs it to exist.
  if (stored.is_discarded() || !stored.is_object() || !stored.contains("permission")) return std::nullopt;
  const nlohmann::json& value = stored["permission"];
  if (value == "granted") return NotificationPermission::granted;
  if (value == "denied") return NotificationPermission::denied;
  return std::nullopt;
}

void NotificationPermissionStore::save(NotificationPermission permission) const {
  fs::path target(file_);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error)
    throw PermissionStoreError("cannot create \"" + target.parent_path().string() + "\": " + error.message());

  // Written beside the file and renamed over it, so a crash never leaves half a file.
  fs::path temporary = target;
  // The process id and this counter keep concurrent saves on separate files: process 812 writes
  // .tmp812-0, then .tmp812-1.
  static std::atomic<unsigned> saves{0};
  temporary += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(saves++);
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << nlohmann::json{{"permission", permission_text(permission)}}.dump() << "\n";
    // Flushing brings out a buffered write error, such as a full disk, before the stream is tested
    // and the rename can put a short file in place.
    out.flush();
    if (!out) {
      fs::remove(temporary, error);
      throw PermissionStoreError("cannot write \"" + temporary.string() + "\"");
    }
  }
  fs::rename(temporary, target, error);
  if (error) {
    // A second code keeps the rename's error intact for the message below.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    throw PermissionStoreError("cannot replace \"" + target.string() + "\": " + error.message());
  }
}

}  // namespace korvane
