#pragma once
// A child process that holds something (an open file, a map, a working folder, a lock) until the
// test lets it go. Every wait is bounded: the child ends itself after a minute whatever happens, and
// the parent waits at most ten seconds for it to be ready.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace lumivane::testing {

class Holder {
public:
    /// Runs `hold` in a child; true from it means the thing is held. The child then waits.
    explicit Holder(const std::function<bool()>& hold) {
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::system_category(), "pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::alarm(60);
            // Other holders' release ends, so that each child ends when its own holder lets go.
            for (int fd : live_releases())
                ::close(fd);
            ::close(ready[0]);
            ::close(release[1]);
            const char ok = hold() ? '1' : '0';
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1); // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_release = release[1];
        live_releases().push_back(m_release);
        pollfd p{ready[0], POLLIN, 0};
        char ok = '0';
        const bool answered = ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &ok, 1) == 1;
        ::close(ready[0]);
        if (!answered || ok != '1') {
            stop();
            throw std::runtime_error("the holding child did not get ready");
        }
    }
    ~Holder() { stop(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    pid_t pid() const { return m_pid; }

    static Holder open_file(const std::filesystem::path& path) {
        return Holder([path] { return ::open(path.c_str(), O_RDONLY) >= 0; });
    }
    static Holder map_file(const std::filesystem::path& path) {
        return Holder([path] {
            const int fd = ::open(path.c_str(), O_RDONLY);
            void* map = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0) : MAP_FAILED;
            ::close(fd); // only the map holds it now
            return map != MAP_FAILED;
        });
    }
    static Holder work_in(const std::filesystem::path& path) {
        return Holder([path] { return ::chdir(path.c_str()) == 0; });
    }
    static Holder lock_folder(const std::filesystem::path& path) {
        return Holder([path] {
            const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
            return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
        });
    }

private:
    static std::vector<int>& live_releases() {
        static std::vector<int> fds;
        return fds;
    }

    void stop() {
        if (m_release >= 0) {
            std::erase(live_releases(), m_release);
            ::close(m_release);
        }
        m_release = -1;
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
        m_pid = -1;
    }

    pid_t m_pid = -1;
    int m_release = -1;
};

} // namespace lumivane::testing
