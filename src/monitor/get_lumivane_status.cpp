#include <algorithm>
#include <string_view>

#include "monitor/monitor.hpp"
#include "monitor/number_format.hpp"
#include "platform/text.hpp"

namespace lumivane::monitor {
namespace {

constexpr std::size_t kTopProcesses = 6;

// What one pass over the process table counts.
struct Tallies {
    int roblox = 0;
    int browsers = 0;
    bool discord = false;
    bool spotify = false;
};

void tally(Tallies& tallies, std::string_view lower_name) {
    if (lower_name.contains("roblox")) ++tallies.roblox;
    if (lower_name.contains("chrome") || lower_name.contains("brave") || lower_name.contains("msedge") ||
        lower_name.contains("firefox"))
        ++tallies.browsers;
    if (lower_name.contains("discord")) tallies.discord = true;
    if (lower_name.contains("spotify")) tallies.spotify = true;
}

std::vector<std::string> top_process_lines(std::span<const platform::ProcessSample> processes) {
    std::vector<const platform::ProcessSample*> busiest;
    busiest.reserve(processes.size());
    for (const auto& process : processes) busiest.push_back(&process);
    auto shown = std::min(kTopProcesses, busiest.size());
    std::partial_sort(busiest.begin(), busiest.begin() + static_cast<std::ptrdiff_t>(shown), busiest.end(),
                      [](const auto* a, const auto* b) { return a->cpu > b->cpu; });
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown; ++i)
        lines.push_back(busiest[i]->name + " - " + format_fixed(busiest[i]->cpu, 1) + "% CPU");
    return lines;
}

} // namespace

StatusReport get_lumivane_status(SystemSnapshot& snapshot, MemoryHistory& history) {
    auto reader = snapshot.lock();
    reader->refresh();

    StatusReport report;
    report.cpu = reader->global_cpu();
    std::uint64_t total = reader->total_memory();
    std::uint64_t available = reader->available_memory();
    std::uint64_t used = available < total ? total - available : 0;
    report.ram_used = static_cast<float>(used) / 1024.0f / 1024.0f;
    report.ram_total = static_cast<float>(total) / 1024.0f / 1024.0f;
    report.ram_percent = report.ram_total > 0.0f ? report.ram_used / report.ram_total * 100.0f : 0.0f;
    const float cpu = report.cpu;
    const float ram = report.ram_percent;

    int score = 100;
    if (cpu > 50.0f) score -= 8;
    if (cpu > 75.0f) score -= 12;
    if (ram > 80.0f) score -= 8;
    if (ram > 90.0f) score -= 12;

    auto processes = reader->processes();
    // Lower-cased once for the tallies here and the growth tracker's ignore list.
    std::vector<std::string> lower_names;
    lower_names.reserve(processes.size());
    Tallies tallies;
    for (const auto& process : processes) tally(tallies, lower_names.emplace_back(text::to_lower(process.name)));
    report.top_processes = top_process_lines(processes);

    auto& analysis = report.analysis;
    if (cpu < 35.0f) {
        analysis.emplace_back("System load looks normal right now");
    } else if (cpu < 70.0f) {
        analysis.emplace_back("System load is active but still within a healthy range");
    } else {
        analysis.emplace_back("High CPU activity detected during this scan");
        analysis.emplace_back("This is only a concern if it stays high while you notice lag");
        score -= 6;
    }
    if (ram < 70.0f) {
        analysis.emplace_back("RAM usage is comfortable for your current workload");
    } else if (ram < 85.0f) {
        analysis.emplace_back("RAM usage is moderately high, but still acceptable");
    } else {
        analysis.emplace_back("RAM usage is very high and may affect heavier games or multitasking");
        score -= 6;
    }
    if (tallies.roblox >= 4)
        analysis.push_back(std::to_string(tallies.roblox) +
                           " Roblox instances detected - this is expected to raise background usage");
    else if (tallies.roblox >= 1)
        analysis.push_back(std::to_string(tallies.roblox) + " Roblox instance(s) detected");
    if (tallies.browsers >= 10) {
        analysis.push_back("Heavy browser activity detected (" + std::to_string(tallies.browsers) +
                           " browser processes)");
        analysis.emplace_back("A large number of tabs or browser windows may be using extra RAM");
    } else if (tallies.browsers >= 1) {
        analysis.push_back("Browser activity detected (" + std::to_string(tallies.browsers) + " browser processes)");
    }
    if (tallies.discord) analysis.emplace_back("Discord is running in the background");
    if (tallies.spotify) analysis.emplace_back("Spotify is running in the background");
    auto growing = check_memory_growth(history, processes, lower_names);
    if (!growing.empty()) {
        analysis.emplace_back("Possible memory growth detected:");
        analysis.insert(analysis.end(), growing.begin(), growing.end());
        score -= 4;
    }
    if (cpu < 35.0f && ram < 75.0f) analysis.emplace_back("No critical performance issues detected");

    report.score = static_cast<std::uint32_t>(std::clamp(score, 0, 100));
    report.backend_msg = "CPU: " + format_fixed(cpu, 1) + "% | RAM: " + format_fixed(report.ram_used, 0) + " MB / " +
                         format_fixed(report.ram_total, 0) + " MB";
    return report;
}

} // namespace lumivane::monitor
