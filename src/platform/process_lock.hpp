#pragma once
// A lock shared by every process of the user, for work that takes several steps (several runs of a
// tool) and must not interleave with the same work done by another process: the window, browser
// mode and the command line may all be running at once.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace lumivane::platform {

/// An exclusive lock, held from `acquire` until the object is destroyed (or the process ends).
/// Locks of the same name exclude each other across processes and across threads.
/// True when `name` is a valid lock name: letters, digits and "-", at least one.
bool is_lock_name(std::string_view name);

class ProcessLock {
public:
    /// Waits until the lock `name` (letters, digits and "-") is free, then takes it. An error text
    /// ("<what failed>: <system message> (os error <code>)") when the lock cannot be made at all.
    static std::expected<ProcessLock, std::string> acquire(std::string_view name);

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
