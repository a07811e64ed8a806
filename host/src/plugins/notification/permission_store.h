#pragma once
// The user's answer to the notification permission request, kept across runs in a
// small JSON file in the per-user data folder.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvane {

enum class NotificationPermission { granted, denied };

std::string_view permission_text(NotificationPermission permission);

struct PermissionStoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class NotificationPermissionStore {
 public:
  explicit NotificationPermissionStore(std::string file) : file_(std::move(file)) {}

  // "<data home>/<identifier>/notification-permission.json"
  static std::string file_in(std::string_view data_home, std::string_view identifier);

  // Nothing when no answer was stored yet (or the file is unreadable or damaged).
  std::optional<NotificationPermission> load() const;
  // Creates the folder when needed; replaces the file atomically.
  void save(NotificationPermission permission) const;

  const std::string& file() const { return file_; }

 private:
  std::string file_;
};

}  // namespace korvane
