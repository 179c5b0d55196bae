#include "platform/process_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/environment.hpp"
#include "platform/os_error.hpp"

namespace lumivane::platform {

namespace fs = std::filesystem;

namespace {

std::string os_error(std::string_view what, int code) {
    return std::string(what) + ": " + os_error_text({code, std::system_category()});
}

// The folder of the lock files. The stand-in tools keep their state in $LUMIVANE_STANDIN_DIR when it
// is set, so the locks that guard that state live beside it; otherwise the user's data folder.
std::expected<fs::path, std::string> lock_dir() {
    if (auto dir = env::get("LUMIVANE_STANDIN_DIR"); dir && !dir->empty())
        return fs::path(*dir);
    if (auto data = env::get("XDG_DATA_HOME"); data && !data->empty())
        return fs::path(*data) / "lumivane";
    if (auto home = env::get("HOME"); home && !home->empty())
        return fs::path(*home) / ".local" / "share" / "lumivane";
    return std::unexpected(std::string("Cannot place the lock file: neither XDG_DATA_HOME nor HOME is set"));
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

std::expected<ProcessLock, std::string> ProcessLock::acquire(std::string_view name) {
    if (!is_lock_name(name))
        return std::unexpected(std::string("Invalid lock name"));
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
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return std::unexpected(os_error("Cannot take the lock", errno));
    }
    return ProcessLock(std::move(handle));
}

} // namespace lumivane::platform
