/*
 * Judges one scan from plain values. The caller first runs tally over the process names, then
 * hands the counts to assess with the load figures and growth lines. There each rule adds a
 * finding, a deduction or both; the Scorecard keeps the deductions uncut in the order they were
 * made, and the score and the reported list are both derived from them at the end. The top-process
 * lines are built separately and take no part in the score.
 */
#include "monitor/health.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "monitor/number_format.hpp"

namespace lumivane::monitor {

namespace {

constexpr std::size_t kTopProcesses = 6;

constexpr std::uint32_t kFullScore = 100;

// The score's deductions for machine load alone.
void deduct_for_load(Scorecard& card, float cpu, float ram) {
    // The steps add up: a CPU of 80 passes both tests and loses 8 + 12 = 20 points here. Exactly
    // 50 loses none.
    if (cpu > 50.0f)
        card.deduct(8, "CPU above 50%");
    if (cpu > 75.0f)
        card.deduct(12, "CPU above 75%");
    if (ram > 80.0f)
        card.deduct(8, "RAM above 80%");
    if (ram > 90.0f)
        card.deduct(12, "RAM above 90%");
}

void add_process_findings(std::vector<std::string>& analysis, const Tallies& tallies) {
    // The higher count is tested first, because 4 or more would also pass the second test.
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
        analysis.push_back("Browser activity detected (" + std::to_string(tallies.browsers) +
                           " browser processes)");
    }
    if (tallies.discord)
        analysis.emplace_back("Discord is running in the background");
    if (tallies.spotify)
        analysis.emplace_back("Spotify is running in the background");
}

} // namespace

void Scorecard::deduct(std::uint32_t points, std::string reason) {
    m_deductions.push_back({points, std::move(reason)});
}

std::uint32_t Scorecard::score() const {
    // Summed in 64 bits so that large 32-bit deductions cannot wrap round to a small loss.
    std::uint64_t lost = 0;
    for (const auto& d : m_deductions)
        lost += d.points;
    return lost >= kFullScore ? 0 : kFullScore - static_cast<std::uint32_t>(lost);
}

std::vector<ScoreDeduction> Scorecard::deductions() const {
    std::vector<ScoreDeduction> listed;
    std::uint32_t left = kFullScore;
    for (const auto& d : m_deductions) {
        // Deductions of 60, 30, 20 and 5 are listed as 60, 30 and 10: the third is cut to what was
        // left, and the fourth is dropped.
        if (left == 0)
            break;
        listed.push_back({std::min(d.points, left), d.reason});
        left -= listed.back().points;
    }
    return listed;
}

void tally(Tallies& tallies, std::string_view lower_name) {
    if (lower_name.contains("roblox"))
        ++tallies.roblox;
    // One condition for all four names, so a process adds at most one here. The match is on part
    // of the name and is case-sensitive, hence the lower-case input.
    if (lower_name.contains("chrome") || lower_name.contains("brave") || lower_name.contains("msedge") ||
        lower_name.contains("firefox"))
        ++tallies.browsers;
    if (lower_name.contains("discord"))
        tallies.discord = true;
    if (lower_name.contains("spotify"))
        tallies.spotify = true;
}

Health assess(float cpu, float ram, const Tallies& tallies, const std::vector<std::string>& growing) {
    Scorecard card;
    deduct_for_load(card, cpu, ram);
    std::vector<std::string> analysis;
    if (cpu < 35.0f) {
        analysis.emplace_back("System load looks normal right now");
    } else if (cpu < 70.0f) {
        analysis.emplace_back("System load is active but still within a healthy range");
    } else {
        analysis.emplace_back("High CPU activity detected during this scan");
        analysis.emplace_back("This is only a concern if it stays high while you notice lag");
        // Comes on top of the load deductions, so a CPU of 80 loses 26 points in all. With RAM
        // above 90 and memory growth as well, the total is 26 + 26 + 4 = 56, which leaves a score
        // of 44.
        card.deduct(6, "high CPU activity");
    }
    if (ram < 70.0f) {
        analysis.emplace_back("RAM usage is comfortable for your current workload");
    } else if (ram < 85.0f) {
        analysis.emplace_back("RAM usage is moderately high, but still acceptable");
    } else {
        analysis.emplace_back("RAM usage is very high and may affect heavier games or multitasking");
        card.deduct(6, "very high RAM usage");
    }
    add_process_findings(analysis, tallies);
    if (!growing.empty()) {
        analysis.emplace_back("Possible memory growth detected:");
        analysis.insert(analysis.end(), growing.begin(), growing.end());
        // Charged once, however many growth lines there are.
        card.deduct(4, "memory growth");
    }
    if (cpu < 35.0f && ram < 75.0f)
        analysis.emplace_back("No critical performance issues detected");
    // The applications the findings name (Roblox, browsers, Discord, Spotify) cost no points.
    return {card.score(), std::move(analysis), card.deductions()};
}

bool busier(float a, float b) {
    // Compared directly, a NaN would seem equal to every reading and break the order that sorting
    // relies on. Minus infinity puts it below 0, and two NaNs tie.
    constexpr float kIdle = -std::numeric_limits<float>::infinity();
    return (std::isnan(a) ? kIdle : a) > (std::isnan(b) ? kIdle : b);
}

std::vector<std::string> top_process_lines(std::span<const platform::ProcessSample> processes) {
    // Sorting pointers leaves the caller's table in its order and copies no samples.
    std::vector<const platform::ProcessSample*> busiest;
    busiest.reserve(processes.size());
    for (const auto& process : processes)
        busiest.push_back(&process);
    // With fewer than six processes, this keeps the sort's middle position within the list.
    auto shown = std::min(kTopProcesses, busiest.size());
    std::partial_sort(busiest.begin(), busiest.begin() + static_cast<std::ptrdiff_t>(shown), busiest.end(),
                      [](const auto* a, const auto* b) { return busier(a->cpu, b->cpu); });
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < shown; ++i) {
        // A reading that is not a number is shown as idle, as it is sorted and as the page shows one.
        const float cpu = std::isnan(busiest[i]->cpu) ? 0.0f : busiest[i]->cpu;
        lines.push_back(busiest[i]->name + " - " + format_fixed(cpu, 1) + "% CPU");
    }
    return lines;
}

} // namespace lumivane::monitor
