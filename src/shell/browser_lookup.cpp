/*
 * Asks the caller's probe about a fixed sequence of places and returns the first that names an
 * existing file. The environment variable is settled first; only when it yields nothing do the two
 * lambdas turn registry entries and program folders into candidates. Nothing here touches the
 * system directly, so the probe decides what exists.
 */
#include "shell/browser_lookup.hpp"

namespace lumivane::shell {

namespace {

// A registered path may come in quotes.
std::string unquoted(std::string path) {
    // A lone quote is both front and back; without the length check, size() - 2 would wrap around.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        return path.substr(1, path.size() - 2);
    return path;
}

std::string joined(std::string folder, std::string_view below) {
    // Trailing separators go first, so `C:\Apps\` and `C:\Apps` both give `C:\Apps\` plus the
    // rest.
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder + '\\' + std::string(below);
}

} // namespace

std::optional<FoundBrowser> find_app_browser(const BrowserProbe& probe, std::vector<std::string>& notes) {
    if (auto named = probe.variable(kBrowserVariable); named && !named->empty()) {
        if (probe.is_file(*named))
            return FoundBrowser{*named, kBrowserVariable};
        // A wrong name does not end the search, but the note tells the user why it was passed
        // over.
        notes.push_back(std::string(kBrowserVariable) + " names no file (" + *named + "); looking further");
    }
    auto registered = [&](bool machine, std::string_view program) -> std::optional<FoundBrowser> {
        auto path = probe.app_path(machine, program);
        if (!path || path->empty())
            return std::nullopt;
        std::string file = unquoted(*path);
        if (!probe.is_file(file))
            return std::nullopt;
        return FoundBrowser{file,
                            std::string(machine ? "HKLM" : "HKCU") + " App Paths\\" + std::string(program)};
    };
    auto installed = [&](std::string_view variable, std::string_view below) -> std::optional<FoundBrowser> {
        auto folder = probe.variable(variable);
        // An empty folder would otherwise give a path starting at the root, `\Microsoft\...`.
        if (!folder || folder->empty())
            return std::nullopt;
        std::string file = joined(*folder, below);
        if (!probe.is_file(file))
            return std::nullopt;
        return FoundBrowser{file, "%" + std::string(variable) + "%"};
    };
    constexpr std::string_view kEdge = "Microsoft\\Edge\\Application\\msedge.exe";
    constexpr std::string_view kChrome = "Google\\Chrome\\Application\\chrome.exe";
    // The list is built in full before the loop starts, so all nine places are probed even when
    // the first one matches; list order decides which wins.
    for (auto found :
         {registered(false, "msedge.exe"), registered(true, "msedge.exe"),
          installed("ProgramFiles(x86)", kEdge), installed("ProgramFiles", kEdge),
          registered(false, "chrome.exe"), registered(true, "chrome.exe"), installed("LocalAppData", kChrome),
          installed("ProgramFiles", kChrome), installed("ProgramFiles(x86)", kChrome)})
        if (found)
            return found;
    return std::nullopt;
}

} // namespace lumivane::shell
