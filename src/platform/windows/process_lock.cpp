#include "platform/process_lock.hpp"

#include <windows.h>

#include <filesystem>

#include "platform/environment.hpp"
#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"
#include "platform/paths.hpp"

namespace lumivane::platform {
namespace fs = std::filesystem;

namespace {

std::string os_error(std::string_view what, const std::error_code& error) {
    return std::string(what) + ": " + os_error_text(error);
}

// The folder of the lock files: beside the stand-ins' state when that is moved (as in the tests),
// otherwise the user's local application data.
std::expected<fs::path, std::string> lock_dir() {
    if (auto dir = env::get("LUMIVANE_STANDIN_DIR"); dir && !dir->empty())
        return path_from_utf8(*dir);
    if (auto data = env::get("LOCALAPPDATA"); data && !data->empty())
        return path_from_utf8(*data) / "LumiVane";
    return std::unexpected(std::string("Cannot place the lock file: LOCALAPPDATA is not set"));
}

bool is_lock_name(std::string_view name) {
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

} // namespace

// A byte-range lock on the lock file: like the POSIX lock, it belongs to the open file (not to a
// thread), and the system releases it when the process ends, however it ends.
struct ProcessLock::Handle {
    explicit Handle(UniqueHandle lock_file) : file(std::move(lock_file)) {}
    UniqueHandle file;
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
        return std::unexpected(os_error("Cannot create the folder of the lock file", error));
    const fs::path file = *dir / ("." + std::string(name) + ".lock");
    // FILE_FLAG_OPEN_REPARSE_POINT: a link planted under the lock's name is opened itself, never
    // followed to another file.
    HANDLE raw =
        ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (raw == INVALID_HANDLE_VALUE)
        return std::unexpected(os_error("Cannot open the lock file", last_os_error()));
    auto handle = std::make_unique<Handle>(UniqueHandle(raw));
    OVERLAPPED whole{};
    if (!::LockFileEx(raw, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole))
        return std::unexpected(os_error("Cannot take the lock", last_os_error()));
    return ProcessLock(std::move(handle));
}

} // namespace lumivane::platform
