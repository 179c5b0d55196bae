#include <algorithm>

#include "monitor/health.hpp"
#include "monitor/monitor.hpp"
#include "monitor/process_family.hpp"

namespace lumivane::monitor {

std::vector<ProcessInfo> get_processes(SystemSnapshot& snapshot, std::uint32_t own_pid) {
    auto reader = snapshot.lock();
    reader.refresh();
    auto processes = reader->processes();
    const ProcessFamily family(processes);
    std::vector<ProcessInfo> list;
    list.reserve(processes.size());
    for (const auto& process : processes) {
        // An ended process that only waits for its parent to collect it runs nothing, holds no memory
        // and cannot be ended: a row with a Kill button would offer what cannot be done.
        if (process.exited)
            continue;
        list.push_back({process.pid, process.name, process.cpu, process.working_set / (1024 * 1024),
                        std::to_string(process.start_time), process.parent_pid,
                        process_kind(process, family, own_pid)});
    }
    std::ranges::sort(list, [](const ProcessInfo& a, const ProcessInfo& b) { return busier(a.cpu, b.cpu); });
    return list;
}

} // namespace lumivane::monitor
