#pragma once
// The window module's way to run the app.
#include <string>

#include "shell/window.hpp"

namespace lumivane::shell {

/// The main window (also under automation): runs until the window is closed.
bool run_window(const Launch& launch, std::string& failure);

} // namespace lumivane::shell
