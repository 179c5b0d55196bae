#include <algorithm>

#include "monitor/monitor.hpp"

namespace lumivane::monitor {

std::expected<bool, std::string> kill_process(SystemSnapshot& snapshot, std::uint32_t pid,
                                              std::optional<std::uint64_t> start_time) {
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
    const std::string gone = "Process " + number + " has exited";
    if (start_time && listed->start_time != *start_time)
        return std::unexpected(gone);
    if (listed->exited)
        return std::unexpected(
            gone + " and is only waiting for its parent program to collect it; there is nothing left to end");
    auto process = reader->open_process(pid);
    if (!process) {
        // Listed a moment ago, so it ended (and its pid may be another's) since the refresh.
        if (start_time)
            return std::unexpected(gone);
        return std::unexpected("Process with PID " + number + " not found");
    }
    return process->kill();
}

} // namespace lumivane::monitor
