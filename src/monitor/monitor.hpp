#pragma once
// The system monitor's commands: the status scan, the process list and the forced kill.
#include <cstdint>
#include <expected>
#include <functional>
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

/// Every running process, busiest first, each with its parent and its kind as seen from the LumiVane
/// process `own_pid`. Processes that have ended and wait for their parent to collect them (zombies)
/// are not running and are left out.
std::vector<ProcessInfo> get_processes(SystemSnapshot& snapshot,
                                       std::uint32_t own_pid = platform::current_process_id());

/// Forcibly ends the process `pid` of a fresh table: true when it ended; the error "Process with PID
/// <pid> not found" when the table does not hold it. With `start_time` (as `ProcessInfo` gave it)
/// only that very process is ended: when the pid now belongs to a process that started at another
/// time, the error is "Process <pid> has exited". A process that has ended and waits for its parent
/// (a zombie) is refused with an error of its own. When the kill fails, or is refused before any
/// attempt (the LumiVane process `own_pid` itself, a kernel thread), the error says why and what to
/// do: "LumiVane could not stop process <pid> (<name>): <reason>".
std::expected<bool, std::string> kill_process(SystemSnapshot& snapshot, std::uint32_t pid,
                                              std::optional<std::uint64_t> start_time = std::nullopt,
                                              std::uint32_t own_pid = platform::current_process_id());

/// Ends the process `pid` (pinned by `start_time` as `kill_process` does) and every process it
/// started, directly or not, deepest first. The tree is held still before it is ended, and listed
/// again until no new member appears, so a process started meanwhile is ended too. Members that
/// could not be ended are in `failed` with the reason; when the tree holds the LumiVane process
/// `own_pid`, that process, those it started and those above it in the tree are left running and
/// listed there. The root's errors are those of `kill_process`. `listed`, when given, is called after
/// each listing of the tree, before its new members are held: a test starts a process in that gap.
std::expected<KillTreeResult, std::string>
kill_process_tree(SystemSnapshot& snapshot, std::uint32_t pid,
                  std::optional<std::uint64_t> start_time = std::nullopt,
                  std::uint32_t own_pid = platform::current_process_id(),
                  const std::function<void(int round)>& listed = {});

/// A close look at the running process `pid`: program file, command line, user, start, parent and
/// threads, with CPU, memory and kind as the process list gives them (the kind seen from the LumiVane
/// process `own_pid`). With `start_time` (as `ProcessInfo` gave it) only while the pid still names
/// that very process. A field that cannot be read is null and named in `restricted`. The error
/// "Process <pid> is no longer running" when no such process runs (never existed, ended, reused pid,
/// or ended and only waiting for its parent).
std::expected<ProcessDetails, std::string>
get_process_details(SystemSnapshot& snapshot, std::uint32_t pid,
                    std::optional<std::uint64_t> start_time = std::nullopt,
                    std::uint32_t own_pid = platform::current_process_id());

} // namespace monitor

} // namespace lumivane
