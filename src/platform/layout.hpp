#pragma once
// Which system's layout the tools act on. The Windows build always acts on Windows. On Linux a plain
// start acts on the Linux desktop (XDG autostart, power-profiles-daemon, the freedesktop caches, the
// user's own temporary files); the Windows layout (the `reg` and `powercfg` stand-ins and the folders
// that APPDATA, LOCALAPPDATA, TEMP, TMP, PROGRAMDATA and WINDIR name) is chosen explicitly with
// LUMIVANE_LAYOUT=windows, as the preview profile and the tests do. It is never guessed from stray
// variables: a shell that happens to set TEMP does not turn a Linux start into a Windows one.

namespace lumivane::platform {

enum class Layout { windows, linux_desktop };

/// The layout of this run.
Layout layout();

/// The variable that chooses the Windows layout on Linux, and its value.
inline constexpr const char* kLayoutVariable = "LUMIVANE_LAYOUT";
inline constexpr const char* kWindowsLayoutValue = "windows";

} // namespace lumivane::platform
