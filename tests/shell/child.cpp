/*
 * Starts an executable with posix_spawn, its stdout and stderr on two pipes, and gathers what it
 * writes. Reading the first line and waiting for the end both append to the same stdout text, so a
 * line taken early is still part of the whole output later. Once the process has been reaped its
 * result is kept in m_status, which later waits return directly and which tells the destructor
 * that nothing is left to kill.
 */
#include "child.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace shell_test {

std::string exe_path() {
    const char* exe = std::getenv("LUMIVANE_EXE");
    return exe != nullptr ? exe : LUMIVANE_BINARY_DIR "/lumivane";
}

bool under_wine() {
    const char* flag = std::getenv("LUMIVANE_EXE_UNDER_WINE");
    return flag != nullptr && std::string_view(flag) == "1";
}

Child::Child(const std::vector<std::string>& args, const Env& env) {
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends themselves out of the child; the copies that dup2 makes as
    // 1 and 2 lack the flag and survive the exec.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    std::string exe = exe_path();
    std::vector<std::string> argv_text{exe};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers refer into argv_text, so its strings must stay unchanged until posix_spawn
    // has returned.
    std::vector<char*> argv;
    for (auto& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_text;
    // An inherited variable named in env is left out here, whether it is to be replaced or
    // removed. With A=1 inherited and A set to 2, the child gets A=2 only.
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        if (!env.contains(entry.substr(0, entry.find('='))))
            env_text.push_back(entry);
    }
    for (const auto& [key, value] : env)
        if (value)
            env_text.push_back(key + "=" + *value);
    std::vector<char*> envp;
    for (auto& e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int rc = posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, reading the pipe could never reach end of file.
    close(out[1]);
    close(err[1]);
    m_out = out[0];
    m_err_fd = err[0];
    if (rc != 0)
        throw std::runtime_error("cannot start " + exe + ": " + std::strerror(rc));
}

Child::~Child() {
    // Without a status the process has not been reaped: kill it, then collect it so that no zombie
    // stays.
    if (!m_status) {
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    close(m_out);
    close(m_err_fd);
}

void Child::drain(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // Anything but an interrupted read ends the loop: end of file, or EAGAIN once a
        // non-blocking pipe is empty.
        if (n < 0 && errno == EINTR)
            continue;
        return;
    }
}

std::optional<std::string> Child::first_line(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (m_stdout.find('\n') == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{m_out, POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which decides whether
        // to give up.
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[1024];
        ssize_t n = read(m_out, buffer, sizeof buffer);
        if (n <= 0)
            return std::nullopt;
        m_stdout.append(buffer, static_cast<std::size_t>(n));
    }
    std::string line = m_stdout.substr(0, m_stdout.find('\n'));
    if (line.ends_with('\r'))
        line.pop_back(); // a Windows build's console line
    return line;
}

std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
    if (m_status)
        return m_status;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // Read stderr as it comes so a chatty child never blocks on a full pipe.
    fcntl(m_err_fd, F_SETFL, O_NONBLOCK);
    fcntl(m_out, F_SETFL, O_NONBLOCK);
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        drain(m_err_fd, m_err);
        drain(m_out, m_stdout);
        usleep(20'000);
    }
    // Output written between the last round and the exit is still in the pipes.
    drain(m_err_fd, m_err);
    drain(m_out, m_stdout);
    // An exit code of 3 gives 3; death by SIGKILL gives -9.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return m_status;
}

void Child::signal(int sig) {
    ::kill(m_pid, sig);
}

Finished run_to_end(const std::vector<std::string>& args, const Env& env) {
    Child child(args, env);
    auto code = child.wait();
    return {code, child.out(), child.err()};
}

} // namespace shell_test
