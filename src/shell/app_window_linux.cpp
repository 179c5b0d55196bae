// The app window on Linux: a test and fallback path (`lumivane --app-window`), since a plain start opens
// the WebKitGTK window. The browser is LUMIVANE_BROWSER, else `chromium` on the PATH; it is killed when
// this process ends, however it ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "shell/browser_lookup.hpp"
#include "shell/origin.hpp"
#include "shell/plain_start.hpp"
#include "shell/user_start.hpp"

namespace lumivane::shell {

namespace {

class BrowserProcess {
public:
    std::expected<void, std::string> start(const std::string& program,
                                           const std::vector<std::string>& arguments) {
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t parent = getpid();
        pid_t child = fork();
        if (child < 0)
            return std::unexpected("cannot start " + program + ": fork failed");
        if (child == 0) {
            // Killed when the thread that started it (the main thread, which lives as long as the
            // process) ends; a parent gone before this line is caught by the check after it.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(127);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        m_pid = child;
        return {};
    }
    void wait() {
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    void end() {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
    }

private:
    pid_t m_pid = -1;
};

} // namespace

bool run_app_window_start(const Launch& launch, std::string& failure) {
    auto named = platform::env::get(kBrowserVariable);
    std::string program = named && !named->empty() ? *named : std::string("chromium");
    auto folder = settings_folder();
    if (!folder) {
        failure = folder.error();
        return false;
    }
    BrowserProcess browser;
    AppWindowSystem system;
    system.start = [&](const std::vector<std::string>& arguments) {
        return browser.start(program, arguments);
    };
    system.wait = [&] { browser.wait(); };
    system.end = [&] { browser.end(); };
    system.open_default = [](const std::string&) {
        return std::string("this path opens no default browser");
    };
    return run_app_window(launch, *folder / "app-window", system, failure);
}

} // namespace lumivane::shell
