#pragma once
// A start for the user (not for a test or a script): browser mode on the user's own origin
// (shell/origin.hpp), and the app window that shows it in an installed Chromium-family browser.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/browser_mode.hpp"

namespace lumivane::shell {

/// Browser mode on the remembered host name and port; when another program holds the port, on another
/// one, which is remembered from then on.
bool serve_for_user(const Launch& launch, std::string& failure, const ReadyFn& on_ready = {});

/// The browser's arguments for the app window: the page as an app at 800x600, on a profile of our own,
/// with what would speak up or reach out (first-run pages, sync, extensions, updates, translation)
/// turned off. Never a remote-debugging port, never automation.
std::vector<std::string> app_window_arguments(const std::string& url, const std::string& profile_dir);

/// How a browser that ended this soon after its start, without the page ever calling, is read: it
/// handed the page on or refused app mode, and the page goes to the default browser instead.
inline constexpr int kHandOffSeconds = 5;

/// What the app window needs from the system it runs on.
struct AppWindowSystem {
    /// Starts the browser with these arguments, tied to this process so that it ends when we do.
    std::function<std::expected<void, std::string>(const std::vector<std::string>& arguments)> start;
    /// Waits until the browser has ended; it may also do other work meanwhile (bring the window to the
    /// front when asked).
    std::function<void()> wait;
    /// Ends the browser, if it still runs.
    std::function<void()> end;
    /// Opens the address in the default browser; the error says why it could not.
    std::function<std::string(const std::string& url)> open_default;
};

/// The app window: browser mode on the user's origin with the page in `system`'s browser, until the
/// window closes (true) or the server could not start (false, `failure` set). A browser that cannot be
/// started, or that hands the page on, leaves the page to the default browser, and the server then runs
/// until it is stopped.
bool run_app_window(const Launch& launch, const std::filesystem::path& profile_dir, AppWindowSystem& system,
                    std::string& failure);

/// The default browser's way: the page there, saying so, until the server is stopped.
bool serve_for_user_in_default_browser(const Launch& launch, AppWindowSystem& system, std::string& failure);

} // namespace lumivane::shell
