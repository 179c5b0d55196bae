#pragma once
// The application's fixed configuration, decided at build time. Nothing here changes at run time.
#include <string_view>

#include "lib/version.hpp"

namespace lumivane::config {

inline constexpr std::string_view kProductName = "lumivane";

// The one main window.
inline constexpr std::string_view kWindowLabel = "main";
inline constexpr std::string_view kWindowTitle = "lumivane";
inline constexpr std::string_view kEntryPage = "index.html";
inline constexpr double kWindowWidth = 800.0;
inline constexpr double kWindowHeight = 600.0;
inline constexpr bool kWindowResizable = true;

// Browser mode's default port.
inline constexpr unsigned kDefaultServePort = 1420;

// Exit code when the window or the webview cannot be created.
inline constexpr int kRunFailedExitCode = 101;

} // namespace lumivane::config
