#pragma once
// A lock shared by every process of the user, for work that takes several steps (several runs of a
// tool) and must not interleave with the same work done by another process: the window, browser
// mode and the command line may all be running at once.
#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace lumivane::platform {

/// True when `name` is a valid lock name: letters, digits and "-", at least one.
bool is_lock_name(std::string_view name);

/// Why a lock was not taken.
struct LockError {
    bool busy = false; ///< another holder kept it for the whole wait; otherwise it could not be made
    std::string text;  ///< "<what failed>: <system message> (os error <code>)", or what kept it busy
};

/// How long `acquire` waits for another holder to let go, unless told otherwise.
inline constexpr std::chrono::milliseconds kLockWait{5000};

/// An exclusive lock, held from `acquire` until the object is destroyed (or the process ends).
/// Locks of the same name exclude each other across processes and across threads.
class ProcessLock {
public:
    /// Waits up to `wait` for the lock `name` (letters, digits and "-") to be free, then takes it.
    /// An error when another holder kept it all that time (`busy`), or when it cannot be made at all.
    static std::expected<ProcessLock, LockError> acquire(std::string_view name,
                                                         std::chrono::milliseconds wait = kLockWait);

    ProcessLock(ProcessLock&& other) noexcept;
    ProcessLock& operator=(ProcessLock&& other) noexcept;
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;
    ~ProcessLock();

private:
    struct Handle; // the platform's own lock object
    explicit ProcessLock(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> m_handle;
};

} // namespace lumivane::platform
