/*
 * Turns one fresh reading of the machine into the status report. The reader is locked and
 * refreshed first and lives until the return, so the load figures, the process tallies and the
 * growth check describe the same refresh. The judgement is left to assess; this function prepares
 * its inputs and words the summary line.
 */
#include "monitor/health.hpp"
#include "monitor/monitor.hpp"
#include "monitor/number_format.hpp"
#include "text/text.hpp"

namespace lumivane::monitor {

StatusReport get_lumivane_status(SystemSnapshot& snapshot, MemoryHistory& history) {
    auto reader = snapshot.lock();
    reader.refresh();

    StatusReport report;
    report.cpu = reader->global_cpu();
    std::uint64_t total = reader->total_memory();
    std::uint64_t available = reader->available_memory();
    // An available figure at or above the total counts as 0 used, since the unsigned subtraction
    // would otherwise wrap to a huge number.
    std::uint64_t used = available < total ? total - available : 0;
    report.ram_used = static_cast<float>(used) / 1024.0f / 1024.0f;
    report.ram_total = static_cast<float>(total) / 1024.0f / 1024.0f;
    // A total of 0 gives 0 percent instead of a division by zero.
    report.ram_percent = report.ram_total > 0.0f ? report.ram_used / report.ram_total * 100.0f : 0.0f;

    auto processes = reader->processes();
    // Lower-cased once for the tallies here and the growth tracker's ignore list.
    std::vector<std::string> lower_names;
    // Holds one name per process, in the same order as processes.
    lower_names.reserve(processes.size());
    Tallies tallies;
    for (const auto& process : processes)
        tally(tallies, lower_names.emplace_back(text::to_lower(process.name)));
    report.top_processes = top_process_lines(processes);

    auto health =
        assess(report.cpu, report.ram_percent, tallies, check_memory_growth(history, processes, lower_names));
    report.score = health.score;
    report.analysis = std::move(health.analysis);
    report.deductions = std::move(health.deductions);
    report.backend_msg = "CPU: " + format_fixed(report.cpu, 1) +
                         "% | RAM: " + format_fixed(report.ram_used, 0) + " MB / " +
                         format_fixed(report.ram_total, 0) + " MB";
    return report;
}

} // namespace lumivane::monitor
