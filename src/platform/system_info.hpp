#pragma once
// The system-information reader: machine CPU load, physical memory and the process table, refreshed
// on demand, plus a forced kill of one listed process. The monitor sees only this interface, so its
// tests can drive it with a scripted reader.
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace lumivane::platform {

/// One process as the latest refresh saw it.
struct ProcessSample {
    std::uint32_t pid = 0;
    std::string name;              ///< the name a user recognises, valid UTF-8, letter case unchanged
    std::uint64_t working_set = 0; ///< resident bytes
    float cpu = 0.0f;              ///< percent of one logical processor since the previous refresh
    /// When the process started, as the system counts it; with the pid it names one process for good,
    /// since a pid handed on to a newer process comes with a later start. Linux: clock ticks after
    /// boot (`starttime` of /proc/<pid>/stat); Windows: the creation time in 100-ns units since
    /// 1601-01-01 (a FILETIME read as one integer).
    std::uint64_t start_time = 0;
    /// The process has ended and only waits for its parent to collect its exit status (a zombie):
    /// nothing is left to end.
    bool exited = false;
    /// The process that started it, 0 when there is none or it is no longer running. On Windows a
    /// parent id is kept only while the process that holds it started no later than this one: an
    /// ended parent's id may already name an unrelated newer process.
    std::uint32_t parent_pid = 0;
    /// A thread of the Linux kernel itself (kthreadd and what it starts): no program, no user, and
    /// nothing a kill can end. Always false on Windows.
    bool system_thread = false;
};

/// How long a kill waits for the process to be gone after the forced end was sent. A process stuck in
/// an uninterruptible wait (a dead network drive, for one) can take arbitrarily long to act on it; the
/// caller holds the window meanwhile, so the kill gives up and says so instead of hanging.
inline constexpr std::chrono::seconds kKillWait{5};

/// How a forced kill went.
enum class KillOutcome {
    ended,     ///< the process has ended
    denied,    ///< the system refused: another user's process, or a protected one
    gone,      ///< the process had already ended when the kill reached it
    timed_out, ///< told to end, it was still there after the wait
    failed,    ///< any other failure; `detail` says what the system answered
};

struct KillResult {
    KillOutcome outcome = KillOutcome::failed;
    std::string detail; ///< for `failed`: the system's error text
    explicit operator bool() const { return outcome == KillOutcome::ended; }
};

/// A process opened for termination. It stays bound to the process that was looked up, even when
/// that process ends and its id is handed to another one meanwhile.
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    /// Forcibly ends the process and returns once it has ended, or once the wait (`kKillWait`) is over:
    /// what happened, and why when it did not end.
    virtual KillResult kill() = 0;
    /// Holds the process where it is: it runs no further and starts nothing until it is killed or
    /// resumed. False when the system refused or cannot do it.
    virtual bool suspend() { return false; }
    /// Lets a suspended process run again.
    virtual void resume() {}
};

class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    /// Re-reads everything: machine load, memory and the whole process table. Processes that ended
    /// since the previous refresh are gone; CPU figures cover the time since the previous refresh.
    virtual void refresh() = 0;

    /// Load of the whole machine in percent, 0 to 100.
    virtual float global_cpu() const = 0;
    /// Physical memory in bytes.
    virtual std::uint64_t total_memory() const = 0;
    virtual std::uint64_t available_memory() const = 0;

    /// Every process of the latest refresh, in no particular order.
    virtual std::span<const ProcessSample> processes() const = 0;

    /// The process `pid` of the latest refresh, opened for termination; null when the table does not
    /// hold it or it has ended since. A process the system will not let us open is still returned:
    /// its kill tells why.
    virtual std::unique_ptr<ProcessHandle> open_process(std::uint32_t pid) = 0;
};

/// The reader of this machine, constructed with everything loaded (one refresh done).
std::unique_ptr<SystemInfo> make_system_info();

/// The id of the running process.
std::uint32_t current_process_id();

/// Who may end any user's process here: "root" on Linux, "administrator" on Windows.
std::string_view privileged_account();

} // namespace lumivane::platform
