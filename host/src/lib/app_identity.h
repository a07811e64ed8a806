#pragma once
#include <string_view>

namespace korvane {

inline constexpr std::string_view kProductName = "Korvane Gym";
inline constexpr std::string_view kVersion = "0.1.3";
inline constexpr std::string_view kIdentifier = "com.bramblewicks.korvane.gym.desktop";
inline constexpr std::string_view kPackageName = "korvane-gym-desktop";
inline constexpr std::string_view kDescription = "Korvane Gym Desktop";
inline constexpr std::string_view kAuthor = "bramblewicks";

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Korvane Gym";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 820;
inline constexpr int kWindowMinWidth = 960;
inline constexpr int kWindowMinHeight = 640;

// The page is served from this scheme and host; its origin is the only one that may
// call native commands.
inline constexpr std::string_view kAppScheme = "korvane";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppStartUrl = "korvane://app/index.html";

inline constexpr std::string_view kDatabaseUrl = "sqlite:trelnock-gym.db";
inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

}  // namespace korvane
