#pragma once
// Which installed browser shows the app window on Windows: Microsoft Edge, which every Windows 10 and
// 11 has, else Google Chrome; both are Chromium and open one page as an app window. The order of the
// places asked is portable and tested on every system; the Windows code answers the questions.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::shell {

/// The variable that names the browser to use, before anything else is asked.
inline constexpr const char* kBrowserVariable = "LUMIVANE_BROWSER";

struct BrowserProbe {
    /// The value of an environment variable (UTF-8), or nothing when it is not set.
    std::function<std::optional<std::string>(std::string_view name)> variable;
    /// The default value of `App Paths\<program>` in HKCU (`machine` false) or HKLM, or nothing.
    std::function<std::optional<std::string>(bool machine, std::string_view program)> app_path;
    /// Whether the path names an existing file.
    std::function<bool(const std::string& path)> is_file;
};

struct FoundBrowser {
    std::string path;
    std::string where; ///< which place named it, for the user
};

/// The first existing browser, in this order: LUMIVANE_BROWSER; App Paths\msedge.exe in HKCU, then
/// HKLM; Edge under %ProgramFiles(x86)% and %ProgramFiles%; App Paths\chrome.exe in HKCU, then HKLM;
/// Chrome under %LocalAppData%, %ProgramFiles% and %ProgramFiles(x86)%. `notes` receives what was
/// passed over and why, when that is worth telling (a variable naming no file).
std::optional<FoundBrowser> find_app_browser(const BrowserProbe& probe, std::vector<std::string>& notes);

} // namespace lumivane::shell
