#pragma once
// What `lumivane` without arguments opens: the window where the window module exists; elsewhere (and
// with `--app-window` on every system) the app window: browser mode on the user's own origin, shown in
// an installed Chromium-family browser as an app window, or in the default browser when there is none.
#include <string>

#include "shell/window.hpp"

namespace lumivane::shell {

#ifdef _WIN32
// No window module on Windows yet (docs/windows-window.md says what it needs).
inline constexpr bool kHasWindowModule = false;
#else
inline constexpr bool kHasWindowModule = true;
#endif

/// The app window; returns when it closes (true), or false with `failure` set when the server could not
/// start. On Windows a start while another one runs brings that one's window to the front and returns
/// true at once.
bool run_app_window_start(const Launch& launch, std::string& failure);

} // namespace lumivane::shell
