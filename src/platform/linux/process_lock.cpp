#include "platform/process_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/environment.hpp"
#include "platform/os_error.hpp"

namespace lumivane::platform {

namespace fs = std::filesystem;

namespace {

LockError os_error(std::string_view what, int code) {
    return {false, std::string(what) + ": " + os_error_text({code, std::system_category()})};
}

// The folder of the lock files. The stand-in tools keep their state in $LUMIVANE_STANDIN_DIR when it
// is set, so the locks that guard that state live beside it; otherwise the user's data folder.
std::expected<fs::path, LockError> lock_dir() {
    if (auto dir = env::get("LUMIVANE_STANDIN_DIR"); dir && !dir->empty())
        return fs::path(*dir);
    if (auto data = env::get("XDG_DATA_HOME"); data && !data->empty())
        return fs::path(*data) / "lumivane";
    if (auto home = env::get("HOME"); home && !home->empty())
        return fs::path(*home) / ".local" / "share" / "lumivane";
    return std::unexpected(
        LockError{false, "Cannot place the lock file: neither XDG_DATA_HOME nor HOME is set"});
}

} // namespace

struct ProcessLock::Handle {
    explicit Handle(int descriptor) : fd(descriptor) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Closing the descriptor releases the lock.
    ~Handle() { ::close(fd); }
    int fd;
};

ProcessLock::ProcessLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
ProcessLock::ProcessLock(ProcessLock&& other) noexcept = default;
ProcessLock& ProcessLock::operator=(ProcessLock&& other) noexcept = default;
ProcessLock::~ProcessLock() = default;

std::expected<ProcessLock, LockError> ProcessLock::acquire(std::string_view name,
                                                           std::chrono::milliseconds wait) {
    if (!is_lock_name(name))
        return std::unexpected(LockError{false, "Invalid lock name"});
    auto dir = lock_dir();
    if (!dir)
        return std::unexpected(dir.error());
    std::error_code error;
    fs::create_directories(*dir, error);
    if (error)
        return std::unexpected(os_error("Cannot create the folder of the lock file", error.value()));
    const fs::path file = *dir / ("." + std::string(name) + ".lock");
    // O_NOFOLLOW: a link planted under the lock's name is refused, never followed to another file.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return std::unexpected(os_error("Cannot open the lock file", errno));
    auto handle = std::make_unique<Handle>(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::unexpected(os_error("Cannot open the lock file", errno));
    if (!S_ISREG(st.st_mode))
        return std::unexpected(os_error("Cannot open the lock file", EINVAL));
    // flock belongs to the open file description, so two threads that each opened the file exclude
    // each other as two processes do; the kernel drops it when the process ends, however it ends.
    // A blocking flock cannot be given a time limit, so the wait asks again and again until it ends.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return std::unexpected(os_error("Cannot take the lock", errno));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::unexpected(LockError{true, "Another process held the lock for the whole wait"});
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return ProcessLock(std::move(handle));
}

} // namespace lumivane::platform
