#include "platform/process_lock.hpp"

#include <windows.h>

#include <algorithm>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"

namespace lumivane::platform {

namespace {

LockError os_error(std::string_view what) {
    return {false, std::string(what) + ": " + os_error_text(last_os_error())};
}

} // namespace

// A named mutex of the user's session. The system hands a mutex whose holder ended without letting
// go to the next waiter (as abandoned), so a crashed holder never blocks the others for good. A mutex
// belongs to the thread that took it: the lock is let go by that thread, as every caller here does,
// and the same thread asking again while it holds the lock gets it at once.
struct ProcessLock::Handle {
    explicit Handle(UniqueHandle mutex) : m_mutex(std::move(mutex)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { ::ReleaseMutex(m_mutex.get()); }
    UniqueHandle m_mutex;
};

ProcessLock::ProcessLock(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {}
ProcessLock::ProcessLock(ProcessLock&& other) noexcept = default;
ProcessLock& ProcessLock::operator=(ProcessLock&& other) noexcept = default;
ProcessLock::~ProcessLock() = default;

std::expected<ProcessLock, LockError> ProcessLock::acquire(std::string_view name,
                                                           std::chrono::milliseconds wait) {
    if (!is_lock_name(name))
        return std::unexpected(LockError{false, "Invalid lock name"});
    const std::wstring mutex_name = L"Local\\LumiVane-lock-" + std::wstring(name.begin(), name.end());
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
    if (!mutex)
        return std::unexpected(os_error("Cannot open the lock"));
    // Below INFINITE, the one wait the system never ends by itself.
    const auto milliseconds = static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(
        wait.count(), 0, static_cast<std::chrono::milliseconds::rep>(INFINITE - 1)));
    switch (::WaitForSingleObject(mutex.get(), milliseconds)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        break;
    case WAIT_TIMEOUT:
        return std::unexpected(LockError{true, "Another process held the lock for the whole wait"});
    default:
        return std::unexpected(os_error("Cannot take the lock"));
    }
    return ProcessLock(std::make_unique<Handle>(std::move(mutex)));
}

} // namespace lumivane::platform
