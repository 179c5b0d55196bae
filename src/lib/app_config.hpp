#pragma once
// The application's fixed configuration, decided at build time. Nothing here changes at run time.
#include <string_view>

namespace lumivane::config {

inline constexpr std::string_view kProductName = "lumivane";
inline constexpr std::string_view kDisplayName = "LumiVane";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "no.lumivane.app";
inline constexpr std::string_view kTagline = "Fix what hides in the background";

// The one main window.
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "lumivane";
inline constexpr std::string_view kEntryPage = "index.html";
inline constexpr double kWindowWidth = 800.0;
inline constexpr double kWindowHeight = 600.0;
inline constexpr bool kWindowResizable = true;
inline constexpr bool kWindowCentered = false;

// The page is served without a content security policy.
inline constexpr std::string_view kContentSecurityPolicy = "";

// The front end's development server, and browser mode's default port.
inline constexpr unsigned kDevServerPort = 1420;
inline constexpr unsigned kDefaultServePort = 1420;

// Exit code when the window or the webview cannot be created.
inline constexpr int kRunFailedExitCode = 101;

} // namespace lumivane::config
