#pragma once
// The system monitor's commands: the status scan, the process list and the forced kill.
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "monitor/memory_growth.hpp"
#include "monitor/system_snapshot.hpp"
#include "records/records.hpp"

namespace lumivane {

namespace monitor {

/// One system scan: readings, health score, the six busiest processes, findings and summary line.
StatusReport get_lumivane_status(SystemSnapshot& snapshot, MemoryHistory& history);

/// Every running process, busiest first.
std::vector<ProcessInfo> get_processes(SystemSnapshot& snapshot);

/// Forcibly ends the process `pid` of a fresh table: true when it ended, false when the attempt
/// failed; the error "Process with PID <pid> not found" when the table does not hold it.
std::expected<bool, std::string> kill_process(SystemSnapshot& snapshot, std::uint32_t pid);

} // namespace monitor

} // namespace lumivane
