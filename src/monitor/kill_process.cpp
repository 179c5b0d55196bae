#include <algorithm>

#include "monitor/kill_reasons.hpp"
#include "monitor/monitor.hpp"

namespace lumivane::monitor {

std::expected<bool, std::string> kill_process(SystemSnapshot& snapshot, std::uint32_t pid,
                                              std::optional<std::uint64_t> start_time,
                                              std::uint32_t own_pid) {
    auto reader = snapshot.lock();
    // A fresh table, so a process that ended a moment ago is reported as not found.
    reader.refresh();
    const auto processes = reader->processes();
    const auto listed =
        std::ranges::find_if(processes, [pid](const platform::ProcessSample& p) { return p.pid == pid; });
    const std::string number = std::to_string(pid);
    if (listed == processes.end())
        return std::unexpected("Process with PID " + number + " not found");
    // The pid now names a process that started at another time: the one the caller saw is gone.
    const std::string gone = exited_text(pid);
    if (start_time && listed->start_time != *start_time)
        return std::unexpected(gone);
    if (listed->exited)
        return std::unexpected(
            gone + " and is only waiting for its parent program to collect it; there is nothing left to end");
    // Ending the process that answers would leave the page without its backend mid-call.
    if (pid == own_pid)
        return std::unexpected(could_not_stop(pid, listed->name, own_process_reason()));
    // The kernel ignores every signal to its own threads: a kill would only wait out its time.
    if (listed->system_thread)
        return std::unexpected(could_not_stop(pid, listed->name, system_thread_reason()));
    const std::string name = listed->name;
    auto process = reader->open_process(pid);
    if (!process) {
        // Listed a moment ago, so it ended (and its pid may be another's) since the refresh.
        if (start_time)
            return std::unexpected(gone);
        return std::unexpected("Process with PID " + number + " not found");
    }
    auto result = process->kill();
    if (result)
        return true;
    if (result.outcome == platform::KillOutcome::gone)
        return std::unexpected(gone);
    return std::unexpected(could_not_stop(pid, name, kill_reason(result)));
}

} // namespace lumivane::monitor
