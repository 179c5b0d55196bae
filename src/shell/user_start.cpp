/*
 * Runs browser mode on the user's remembered origin and brings the page up in an app window or the
 * default browser. Both ways go through serve_for_user, which blocks while the server runs, and
 * pass it a callback that opens the address. For the app window a second thread waits for the
 * browser and stops the server when the window closes, which lets the blocked call return.
 */
#include "shell/user_start.hpp"

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "platform/paths.hpp"
#include "shell/origin.hpp"

namespace lumivane::shell {

bool serve_for_user(const Launch& launch, std::string& failure, const ReadyFn& on_ready) {
    auto folder = settings_folder();
    if (!folder) {
        failure = folder.error();
        return false;
    }
    auto origin = load_or_make_origin(*folder);
    if (!origin) {
        failure = origin.error();
        return false;
    }
    // The `bound` callback refers to locals of this function, so `at` may be used only until
    // run_browser_mode returns.
    ServeAt at;
    at.host = origin->host;
    at.port = origin->port;
    at.other_port = [] { return draw_port(); };
    // Only a changed port is written back. If 20500 is remembered but 23111 was bound, the same
    // host is saved with 23111, and the next start begins from that port.
    at.bound = [&](unsigned port) {
        if (port == origin->port)
            return;
        std::cerr << "lumivane: port " << origin->port << " is taken by another program; serving on port "
                  << port << " from now on\n";
        Origin moved{origin->host, port};
        // A failed save is reported but does not stop the server.
        if (auto saved = remember_origin(*folder, moved); !saved)
            std::cerr << "lumivane: " << saved.error() << "\n";
    };
    return run_browser_mode(launch, failure, on_ready, &at);
}

// The separate --user-data-dir matters to run_app_window: a Chromium browser started on a profile
// already in use hands the page to the running instance and exits, so waiting for the new process
// would say nothing about the window.
std::vector<std::string> app_window_arguments(const std::string& url, const std::string& profile_dir) {
    return {
        "--app=" + url,
        "--user-data-dir=" + profile_dir,
        "--window-size=800,600",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-extensions",
        "--disable-sync",
        "--disable-background-mode",
        "--disable-component-update",
        "--disable-features=Translate,msImplicitSignin",
    };
}

namespace {

void open_in_default(AppWindowSystem& system, const std::string& url) {
    std::cout << "The app opens in your default browser instead. Keep LumiVane running while you use it;"
                 " stop it with Ctrl+C where it was started."
              << std::endl;
    if (auto problem = system.open_default(url); !problem.empty())
        std::cout << "The browser did not open (" << problem << "): open the address above yourself."
                  << std::endl;
}

} // namespace

bool serve_for_user_in_default_browser(const Launch& launch, AppWindowSystem& system, std::string& failure) {
    return serve_for_user(
        launch, failure, [&](const std::string& url, const std::shared_ptr<ServerControl>&) {
            std::cout
                << "No Chromium-family browser (Microsoft Edge, Google Chrome) was found for the app window."
                << std::endl;
            open_in_default(system, url);
        });
}

bool run_app_window(const Launch& launch, const std::filesystem::path& profile_dir, AppWindowSystem& system,
                    std::string& failure) {
    std::thread watcher;
    bool started = false;
    std::atomic<bool> ending{false};
    bool served = serve_for_user(
        launch, failure, [&](const std::string& url, const std::shared_ptr<ServerControl>& server) {
            auto arguments = app_window_arguments(url, platform::path_to_utf8(profile_dir));
            if (auto launched = system.start(arguments); !launched) {
                std::cout << "The app window could not be opened: " << launched.error() << std::endl;
                open_in_default(system, url);
                return;
            }
            started = true;
            // `url` and `server` are copied because this thread outlives the callback; `system`
            // and `ending` are references, which the join below keeps valid.
            watcher = std::thread([&system, &ending, server, url] {
                auto began = std::chrono::steady_clock::now();
                system.wait();
                if (ending.load())
                    return;
                bool at_once =
                    std::chrono::steady_clock::now() - began < std::chrono::seconds(kHandOffSeconds);
                // Both conditions are needed. Ended after 2 seconds without contact, the page
                // moves to the default browser and the server runs on; ended after 2 seconds with
                // contact, or after 10 without, the server stops.
                if (at_once && !server->contacted()) {
                    // The one-time secret of `url` was never traded, so the address still works.
                    std::cout
                        << "The app window closed at once without showing the page (the browser handed it"
                           " on, or does not allow app windows)."
                        << std::endl;
                    open_in_default(system, url);
                    return;
                }
                server->stop();
            });
        });
    // False when the browser could not be started; there is then no thread to join.
    if (started) {
        // Stopped by a signal while the window is open: the window goes with us.
        ending.store(true);
        // `ending` is set first, so a watcher woken by this call leaves at once and does not take
        // the end for a hand-off and open the default browser.
        system.end();
        // Needed on this path: destroying a std::thread that is still joinable terminates the
        // program.
        watcher.join();
    }
    return served;
}

} // namespace lumivane::shell
