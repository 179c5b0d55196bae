#pragma once
// The module's two ways to run the app.
#include <string>

#include "shell/window.hpp"

namespace lumivane::shell {

/// Browser mode: serves until SIGINT or SIGTERM.
bool run_browser_mode(const Launch& launch, std::string& failure);

/// The main window (also under automation): runs until the window is closed.
bool run_window(const Launch& launch, std::string& failure);

} // namespace lumivane::shell
