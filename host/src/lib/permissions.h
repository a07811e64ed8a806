#pragma once
// The fixed table of native commands a page may call, and the per-call decision.
#include <span>
#include <string>
#include <string_view>

namespace korvane {

struct CallOrigin {
  std::string page_url;      // the calling page's address, as the web view reports it
  std::string window_label;
};

struct PermissionDecision {
  bool allowed = false;
  std::string reason;        // why a call was refused; empty when allowed
};

std::span<const std::string_view> permitted_commands();
bool is_permitted_command(std::string_view key);

// True when the address is served from the app's own scheme and host.
bool is_app_origin(std::string_view page_url);

PermissionDecision decide_command(std::string_view key, const CallOrigin& origin);

// The opener's global scope: addresses starting "mailto:", "tel:", "http://", "https://".
bool opener_scope_allows(std::string_view url);

}  // namespace korvane
