#include <algorithm>

#include "monitor/health.hpp"
#include "monitor/monitor.hpp"

namespace lumivane::monitor {

std::vector<ProcessInfo> get_processes(SystemSnapshot& snapshot) {
    auto reader = snapshot.lock();
    reader.refresh();
    auto processes = reader->processes();
    std::vector<ProcessInfo> list;
    list.reserve(processes.size());
    for (const auto& process : processes)
        list.push_back({process.pid, process.name, process.cpu, process.working_set / (1024 * 1024)});
    std::ranges::sort(list, [](const ProcessInfo& a, const ProcessInfo& b) { return busier(a.cpu, b.cpu); });
    return list;
}

} // namespace lumivane::monitor
