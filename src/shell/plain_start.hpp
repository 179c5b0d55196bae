#pragma once
// What `lumivane` without arguments opens: the window where the window module exists; elsewhere
// browser mode on a free port, with the page opened in the default browser.
#include <string>

#include "shell/window.hpp"

namespace lumivane::shell {

#ifdef _WIN32
// No window module on Windows yet (docs/windows-window.md says what it needs).
inline constexpr bool kHasWindowModule = false;
#else
inline constexpr bool kHasWindowModule = true;
#endif

/// Runs browser mode on `launch.port` and opens the page in the user's default browser, saying so on
/// the console; returns as `run_browser_mode` does. Defined only where there is no window module.
bool serve_in_default_browser(const Launch& launch, std::string& failure);

} // namespace lumivane::shell
