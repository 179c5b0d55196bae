#pragma once
// Runs a check in a forked child, which may unshare namespaces, mount and change identity without
// touching the test process, and hands back what the check wrote. The child is ended by an alarm after
// `seconds`, and reading gives up after as long.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace lumivane::testing {

inline std::string output_of_child(const std::function<std::string()>& check, unsigned seconds) {
    int fds[2];
    if (::pipe(fds) != 0)
        return "pipe() failed";
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return "fork() failed";
    }
    if (pid == 0) {
        ::alarm(seconds);
        ::close(fds[0]);
        const std::string seen = check();
        (void)!::write(fds[1], seen.data(), seen.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string seen;
    char buffer[4096];
    pollfd p{fds[0], POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(seconds) * 1000) == 1) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return seen;
}

} // namespace lumivane::testing
