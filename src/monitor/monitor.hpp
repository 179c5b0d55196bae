#pragma once
// The system monitor's commands: the status scan, the process list and the forced kill.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "monitor/memory_growth.hpp"
#include "monitor/system_snapshot.hpp"
#include "records/records.hpp"

namespace lumivane {

namespace monitor {

/// One system scan: readings, health score, the six busiest processes, findings and summary line.
StatusReport get_lumivane_status(SystemSnapshot& snapshot, MemoryHistory& history);

/// Every running process, busiest first. Processes that have ended and wait for their parent to
/// collect them (zombies) are not running and are left out.
std::vector<ProcessInfo> get_processes(SystemSnapshot& snapshot);

/// Forcibly ends the process `pid` of a fresh table: true when it ended, false when the attempt
/// failed; the error "Process with PID <pid> not found" when the table does not hold it. With
/// `start_time` (as `ProcessInfo` gave it) only that very process is ended: when the pid now belongs
/// to a process that started at another time, the error is "Process <pid> has exited". A process
/// that has ended and waits for its parent (a zombie) is refused with an error of its own.
std::expected<bool, std::string> kill_process(SystemSnapshot& snapshot, std::uint32_t pid,
                                              std::optional<std::uint64_t> start_time = std::nullopt);

} // namespace monitor

} // namespace lumivane
