#pragma once
// What the executable and the window module (liblumivane-shell.so) agree on. The module carries GTK and
// WebKit; the executable loads it only to open the window, so the command line and browser mode stay
// free of them. No toolkit type appears here.
#include <string>
#include <string_view>

#include "lib/command_table.hpp"

namespace lumivane::shell {

/// The answer to one call, as every transport passes it on.
struct Reply {
    bool ok = false;
    std::string json; ///< the success value, or the error text as a JSON string
};

/// Runs one call through the application's command table and always answers it: a name outside the
/// table is answered with the not-found text. Runs on the caller's thread, to its end.
using DispatchFn = Reply (*)(std::string_view name, const Payload& payload);

enum class Mode {
    window,     ///< the main window
    automation, ///< the main window, controllable by WebKit's WebDriver
    serve       ///< browser mode: HTTP on 127.0.0.1
};

struct Launch {
    Mode mode = Mode::window;
    unsigned port = 0;             ///< browser mode; 0 picks a free port
    DispatchFn dispatch = nullptr; ///< the one call handler
};

/// The module's entry: runs until the window closes or the server is stopped. Returns true then, or
/// false with `failure` set when the window, the webview or the server could not be started.
using EntryFn = bool (*)(const Launch& launch, std::string& failure);

inline constexpr const char* kModuleFile = "liblumivane-shell.so";
inline constexpr const char* kEntrySymbol = "lumivane_shell_run";

} // namespace lumivane::shell
