#pragma once
// The real lumivane executable started as a child, with its output read through pipes and every wait
// bounded, so a test that goes wrong fails instead of hanging.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace shell_test {

/// Environment changes for a child: a value sets the variable, no value removes it.
using Env = std::map<std::string, std::optional<std::string>>;

/// Path of the executable under test (LUMIVANE_EXE, else the build folder's).
std::string exe_path();

/// Whether LUMIVANE_EXE runs a Windows build under Wine (LUMIVANE_EXE_UNDER_WINE=1): its processes are
/// not the host's, it has no SIGTERM handler of its own and no host resource limits apply to it.
bool under_wine();

class Child {
public:
    /// Starts `exe_path()` with `args`; `env` changes the inherited environment.
    Child(const std::vector<std::string>& args, const Env& env = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    /// The first line on stdout, without its line end; no value when none came within the timeout.
    std::optional<std::string> first_line(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    /// Waits for the end; the exit code, -signal when killed, no value on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    /// Everything the child wrote to stdout so far (complete after `wait`).
    const std::string& out() const { return m_stdout; }
    /// Everything the child wrote to stderr (after `wait`).
    const std::string& err() const { return m_err; }
    void signal(int sig);

private:
    void drain(int fd, std::string& into);
    pid_t m_pid = -1;
    int m_out = -1, m_err_fd = -1;
    std::string m_stdout, m_err;
    std::optional<int> m_status;
};

/// Runs a child to its end: exit code (or no value), stdout, stderr.
struct Finished {
    std::optional<int> code;
    std::string out, err;
};
Finished run_to_end(const std::vector<std::string>& args, const Env& env = {});

} // namespace shell_test
