#include "platform/child_process.hpp"

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"
#include "platform/program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

extern char** environ;

namespace lumivane::platform {

namespace {

// The file actions and attributes of one spawn, with the first error any step of setting them up gave.
class SpawnSetup {
public:
    SpawnSetup() {
        m_actions_ready = ::posix_spawn_file_actions_init(&m_actions) == 0;
        m_attributes_ready = ::posix_spawnattr_init(&m_attributes) == 0;
        if (!m_actions_ready || !m_attributes_ready) {
            m_error = ENOMEM;
            return;
        }
        // The child starts with default signal handling and nothing blocked, whatever we changed for
        // ourselves (an ignored SIGPIPE, for instance, would otherwise be inherited).
        sigset_t defaults, empty;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigemptyset(&empty);
        keep(::posix_spawnattr_setsigdefault(&m_attributes, &defaults));
        keep(::posix_spawnattr_setsigmask(&m_attributes, &empty));
        // The child leads a process group of its own, so that one that outlives its time limit is
        // ended together with what it started.
        keep(::posix_spawnattr_setpgroup(&m_attributes, 0));
        keep(::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                           POSIX_SPAWN_SETPGROUP));
    }
    ~SpawnSetup() {
        if (m_actions_ready)
            ::posix_spawn_file_actions_destroy(&m_actions);
        if (m_attributes_ready)
            ::posix_spawnattr_destroy(&m_attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    void open_null(int fd, int flags) {
        keep(::posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null", flags, 0));
    }
    void dup_to(int from, int to) { keep(::posix_spawn_file_actions_adddup2(&m_actions, from, to)); }
    int error() const { return m_error; }
    const posix_spawn_file_actions_t* actions() const { return &m_actions; }
    const posix_spawnattr_t* attributes() const { return &m_attributes; }

private:
    void keep(int error) {
        if (m_error == 0)
            m_error = error;
    }
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attributes{};
    bool m_actions_ready = false;
    bool m_attributes_ready = false;
    int m_error = 0;
};

bool open_pipe(UniqueHandle& read_end, UniqueHandle& write_end) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0)
        return false;
    read_end.reset(ends[0]);
    write_end.reset(ends[1]);
    return true;
}

std::unexpected<std::string> start_failure(int error_number) {
    return std::unexpected(os_error_text({error_number, std::system_category()}));
}

// The full path to start when the preferred folder holds an executable file of that name.
std::string preferred_path(std::string_view program, const std::string& preferred_dir) {
    if (preferred_dir.empty() || program.find('/') != std::string_view::npos)
        return {};
    std::string path = preferred_dir + "/" + std::string(program);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0)
        return {};
    return path;
}

using Clock = std::chrono::steady_clock;

// The time left until `deadline`, in whole milliseconds rounded up, for poll.
int milliseconds_until(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60 * 60 * 1000));
}

// Reads both pipes until each reports its end, keeping standard output and dropping standard error.
// Reading both together keeps a child that fills one pipe from blocking while we wait on the other.
// False when the deadline came first.
bool drain(UniqueHandle& out, UniqueHandle& err, std::string& output, Clock::time_point deadline) {
    std::array<char, 16384> buffer{};
    while (out.get() >= 0 || err.get() >= 0) {
        std::array<pollfd, 2> fds{pollfd{out.get(), POLLIN, 0}, pollfd{err.get(), POLLIN, 0}};
        int ready = ::poll(fds.data(), fds.size(), milliseconds_until(deadline));
        if (ready == 0 && Clock::now() >= deadline)
            return false;
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            out.reset();
            err.reset();
            return true;
        }
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            UniqueHandle& fd = i == 0 ? out : err;
            ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
            if (n > 0) {
                if (i == 0)
                    output.append(buffer.data(), static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fd.reset();
            }
        }
    }
    return true;
}

std::uint32_t exit_code(int status) {
    if (WIFEXITED(status))
        return static_cast<std::uint32_t>(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
    return 255;
}

// Waits for the child to end, until the deadline at the latest: its status, or nothing when it still
// runs. The child's pidfd tells when it ends; without one (a kernel before 5.3) it is asked in turns.
std::optional<int> wait_until(pid_t pid, Clock::time_point deadline) {
    UniqueHandle pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int status = 0;
        pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        if (ended < 0 && errno != EINTR)
            return 255 << 8; // not our child any more: nothing to wait for
        if (Clock::now() >= deadline)
            return std::nullopt;
        if (pidfd.get() >= 0) {
            pollfd fd{pidfd.get(), POLLIN, 0};
            ::poll(&fd, 1, milliseconds_until(deadline));
        } else {
            std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - Clock::now()));
            pause = std::min(pause * 2, std::chrono::milliseconds(20));
        }
    }
}

// Ends a child that ran past its limit, with whatever it started that stayed in its process group,
// and reaps it. The group is still the child's: an unreaped child keeps its id from being reused.
void end_child(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::expected<ChildExit, std::string> run_child(std::string_view program,
                                                const std::vector<std::string>& arguments,
                                                ChildStreams streams, const std::string& preferred_dir,
                                                std::chrono::milliseconds limit) {
    std::string name(program);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(name.data());
    std::vector<std::string> copies(arguments);
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSetup setup;

    UniqueHandle out_read, out_write, err_read, err_write;
    setup.open_null(STDIN_FILENO, O_RDONLY);
    if (streams == ChildStreams::captured) {
        if (!open_pipe(out_read, out_write) || !open_pipe(err_read, err_write))
            return start_failure(errno);
        // dup2 onto 1 and 2 clears close-on-exec there (even when a pipe end already is 1 or 2, as in
        // a process started without standard streams); the originals close at exec.
        setup.dup_to(out_write.get(), STDOUT_FILENO);
        setup.dup_to(err_write.get(), STDERR_FILENO);
    } else {
        setup.open_null(STDOUT_FILENO, O_WRONLY);
        setup.open_null(STDERR_FILENO, O_WRONLY);
    }
    if (setup.error() != 0)
        return start_failure(setup.error());

    pid_t pid = 0;
    std::string path = preferred_path(program, preferred_dir);
    int error =
        path.empty()
            ? ::posix_spawnp(&pid, name.c_str(), setup.actions(), setup.attributes(), argv.data(), environ)
            : ::posix_spawn(&pid, path.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (error != 0)
        return start_failure(error);

    // Our copies of the write ends must go, or the pipes never report their end.
    out_write.reset();
    err_write.reset();
    const auto deadline = Clock::now() + limit;
    ChildExit exit;
    std::optional<int> status;
    if (streams != ChildStreams::captured || drain(out_read, err_read, exit.output, deadline))
        status = wait_until(pid, deadline);
    if (!status) {
        end_child(pid);
        return std::unexpected(time_limit_text(limit));
    }
    exit.exit_code = exit_code(*status);
    return exit;
}

std::string console_output_to_utf8(std::string_view bytes) {
    return std::string(bytes);
}

std::string bundled_tool_dir() {
    // On this host `reg` and `powercfg` are our own stand-ins, built next to the executable.
    auto dir = executable_dir();
    return dir ? dir->native() : std::string();
}

} // namespace lumivane::platform
