/*
 * Keeps up to six working-set samples per pid and reports the processes whose newest sample is
 * both large and well above the oldest one kept. A call adds a sample for each process that is not
 * ignored, judges it, drops the pids that have left the table, then sorts and trims the lines. The
 * window is counted in calls, not in time. The shorter overload only lower-cases the names and
 * hands over to the other, which holds the history's mutex while it works.
 */
#include "monitor/memory_growth.hpp"

#include <algorithm>
#include <string_view>

#include "text/text.hpp"

namespace lumivane::monitor {
namespace {

constexpr std::size_t kJudgedFrom = 4;  // samples before a process is judged
constexpr std::uint64_t kLargeMb = 120; // the newest sample must reach this
constexpr std::uint64_t kGrowthMb = 60; // and have grown by this much since the oldest
constexpr std::size_t kMostLines = 3;
constexpr std::uint64_t kBytesPerMb = 1024 * 1024;

// System parts whose memory moves on its own; they are never sampled.
constexpr std::array<std::string_view, 11> kIgnored = {
    "system",       "idle",          "registry",    "svchost",    "dwm",      "taskhost",
    "service host", "runtimebroker", "fontdrvhost", "searchhost", "wmiprvse",
};

bool ignored(std::string_view lower_name) {
    // A word matches anywhere in the name, so "svchost.exe" is skipped, and so is "systemd"
    // through "system". The words in the list must be lower case to match.
    return std::ranges::any_of(kIgnored, [&](std::string_view word) { return lower_name.contains(word); });
}

std::uint32_t growth_percent(std::uint64_t growth, std::uint64_t first) {
    // Samples are whole MB, so a process that began below 1 MB has a first sample of 0 and no
    // ratio to give.
    if (first == 0)
        return 0;
    float percent = static_cast<float>(growth) / static_cast<float>(first) * 100.0f;
    // Truncated toward zero; beyond the range of the result it saturates.
    if (percent >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<std::uint32_t>(percent);
}

} // namespace

void MemoryHistory::Samples::push(std::uint64_t sample) {
    // When full, the oldest sample is shifted out and the count steps back to 5, so the write
    // below fills the last slot and mb[0] stays the oldest.
    if (count == kCapacity) {
        std::shift_left(mb.begin(), mb.end(), 1);
        --count;
    }
    mb[count++] = sample;
}

MemoryHistory& MemoryHistory::shared() {
    static MemoryHistory history;
    return history;
}

std::vector<std::string> check_memory_growth(MemoryHistory& history,
                                             std::span<const platform::ProcessSample> processes) {
    std::vector<std::string> lower_names;
    lower_names.reserve(processes.size());
    for (const auto& process : processes)
        lower_names.push_back(text::to_lower(process.name));
    return check_memory_growth(history, processes, lower_names);
}

std::vector<std::string> check_memory_growth(MemoryHistory& history,
                                             std::span<const platform::ProcessSample> processes,
                                             std::span<const std::string> lower_names) {
    // Locked in this overload alone: the mutex is not recursive, so the forwarding overload must
    // not hold it. `lower_names` needs an entry for each process, as it is indexed without a
    // check.
    std::lock_guard guard(history.m_mutex);
    std::vector<std::uint32_t> seen;
    seen.reserve(processes.size());
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        const auto& process = processes[i];
        seen.push_back(process.pid);
        // Tested before m_samples is indexed, because operator[] would create an entry for the
        // ignored process.
        if (ignored(lower_names[i]))
            continue;
        auto& samples = history.m_samples[process.pid];
        samples.push(process.working_set / kBytesPerMb);
        if (samples.count < kJudgedFrom)
            continue;
        std::uint64_t first = samples.mb[0];
        std::uint64_t last = samples.mb[samples.count - 1];
        // The values are unsigned, so a process that shrank must be given 0 here or the difference
        // would wrap to a huge growth.
        std::uint64_t growth = last > first ? last - first : 0;
        // Both limits must hold: 80 MB rising to 140 MB is reported as +60 MB ~75%, while 70 MB
        // rising to 125 MB grew by only 55 and is not.
        if (last >= kLargeMb && growth >= kGrowthMb) {
            lines.push_back(process.name + " memory usage is growing (+" + std::to_string(growth) + " MB ~" +
                            std::to_string(growth_percent(growth, first)) + "%)");
        }
    }
    // Processes that have ended lose their history.
    std::ranges::sort(seen);
    std::erase_if(history.m_samples,
                  [&](const auto& entry) { return !std::ranges::binary_search(seen, entry.first); });

    // std::string compares bytes as unsigned values, which is UTF-8 byte order.
    std::ranges::sort(lines);
    // unique drops only neighbours, so the sort has to come first. The cut to three then keeps the
    // first lines in byte order, not the largest growths.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (lines.size() > kMostLines)
        lines.resize(kMostLines);
    return lines;
}

} // namespace lumivane::monitor
