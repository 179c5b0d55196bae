#include "platform/process_lock.hpp"

#include <windows.h>

#include "platform/native_handle.hpp"
#include "platform/os_error.hpp"

namespace lumivane::platform {

namespace {

std::string os_error(std::string_view what) {
    return std::string(what) + ": " + os_error_text(last_os_error());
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

std::expected<ProcessLock, std::string> ProcessLock::acquire(std::string_view name) {
    if (!is_lock_name(name))
        return std::unexpected(std::string("Invalid lock name"));
    const std::wstring mutex_name = L"Local\\LumiVane-lock-" + std::wstring(name.begin(), name.end());
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, mutex_name.c_str()));
    if (!mutex)
        return std::unexpected(os_error("Cannot open the lock"));
    switch (::WaitForSingleObject(mutex.get(), INFINITE)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:
        break;
    default:
        return std::unexpected(os_error("Cannot take the lock"));
    }
    return ProcessLock(std::make_unique<Handle>(std::move(mutex)));
}

} // namespace lumivane::platform
