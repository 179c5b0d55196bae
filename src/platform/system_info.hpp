#pragma once
// The system-information reader: machine CPU load, physical memory and the process table, refreshed
// on demand, plus a forced kill of one listed process. The monitor sees only this interface, so its
// tests can drive it with a scripted reader.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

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
};

/// A process opened for termination. It stays bound to the process that was looked up, even when
/// that process ends and its id is handed to another one meanwhile.
class ProcessHandle {
public:
    virtual ~ProcessHandle() = default;
    /// Forcibly ends the process and returns once it has ended: true when it ended, false when the
    /// system refused or the attempt failed.
    virtual bool kill() = 0;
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
    /// hold it or it has ended since.
    virtual std::unique_ptr<ProcessHandle> open_process(std::uint32_t pid) = 0;
};

/// The reader of this machine, constructed with everything loaded (one refresh done).
std::unique_ptr<SystemInfo> make_system_info();

} // namespace lumivane::platform
