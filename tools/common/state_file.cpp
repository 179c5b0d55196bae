#include "state_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace standin {

namespace fs = std::filesystem;

namespace {

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::unexpected<Failure> failure(int error_number) {
    if (error_number == EACCES || error_number == EPERM || error_number == EROFS)
        return std::unexpected(Failure{"Access is denied."});
    return std::unexpected(Failure{std::strerror(error_number)});
}

std::optional<fs::path> env_dir(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return fs::path(value);
}

int make_dirs(const fs::path& dir) {
    std::error_code error;
    fs::create_directories(dir, error);
    return error ? error.value() : 0;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Writes the new content beside `file` and renames it over the old one, so a reader sees either the
// old or the new file, never a part of one.
std::expected<void, Failure> replace_file(const fs::path& file, const std::string& content) {
    std::string temp = (file.parent_path() / ("." + file.filename().string() + ".XXXXXX")).string();
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        return failure(errno);
    bool written = write_all(fd.get(), content) && ::fchmod(fd.get(), 0644) == 0 && ::fsync(fd.get()) == 0;
    int error = errno;
    if (written && ::rename(temp.c_str(), file.c_str()) == 0)
        return {};
    if (written)
        error = errno;
    ::unlink(temp.c_str());
    return failure(error);
}

} // namespace

std::expected<fs::path, Failure> user_state_dir() {
    if (auto dir = env_dir("LUMIVANE_STANDIN_DIR"))
        return *dir;
    if (auto data = env_dir("XDG_DATA_HOME"))
        return *data / "lumivane-standins";
    if (auto home = env_dir("HOME"))
        return *home / ".local" / "share" / "lumivane-standins";
    // A shared folder such as /tmp would let another user make the folder first and hold this user's
    // state; there is no private place to fall back on.
    return std::unexpected(Failure{"The user's data folder is unknown: set HOME, XDG_DATA_HOME or "
                                   "LUMIVANE_STANDIN_DIR to say where the user's state is kept."});
}

fs::path machine_state_dir() {
    if (auto dir = env_dir("LUMIVANE_STANDIN_DIR"))
        return *dir;
    return "/var/lib/lumivane";
}

std::expected<std::optional<std::string>, Failure> read_state(const fs::path& file) {
    // O_NONBLOCK so that a FIFO put where the file belongs cannot block the open; it is then refused
    // with everything else that is no regular file (a link to /dev/zero among them).
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) {
        if (errno == ENOENT)
            return std::optional<std::string>{};
        return failure(errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failure(errno);
    if (!S_ISREG(st.st_mode))
        return std::unexpected(Failure{"The state file " + file.string() + " is not a regular file."});
    if (st.st_size > kMaxStateSize)
        return std::unexpected(Failure{"The state file " + file.string() + " is too large."});
    std::string content;
    content.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failure(errno);
        if (n == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(n));
        // The file may grow while it is read; the cap holds all the same.
        if (content.size() > static_cast<std::size_t>(kMaxStateSize))
            return std::unexpected(Failure{"The state file " + file.string() + " is too large."});
    }
    return content;
}

std::expected<void, Failure> update_state(const fs::path& file, const Change& change) {
    if (int error = make_dirs(file.parent_path()); error != 0)
        return failure(error);
    fs::path lock_path = file.parent_path() / ("." + file.filename().string() + ".lock");
    Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock.valid())
        return failure(errno);
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return failure(errno);
    }
    // Read only once the lock is held: another writer may have replaced the file meanwhile.
    auto current = read_state(file);
    if (!current)
        return std::unexpected(current.error());
    auto next = change(*current);
    if (!next)
        return std::unexpected(next.error());
    return replace_file(file, *next);
}

} // namespace standin
