#include "monitor/monitor.hpp"

namespace lumivane::monitor {

std::expected<bool, std::string> kill_process(SystemSnapshot& snapshot, std::uint32_t pid) {
    auto reader = snapshot.lock();
    // A fresh table, so a process that ended a moment ago is reported as not found.
    reader.refresh();
    auto process = reader->open_process(pid);
    if (!process)
        return std::unexpected("Process with PID " + std::to_string(pid) + " not found");
    return process->kill();
}

} // namespace lumivane::monitor
