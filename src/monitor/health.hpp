#pragma once
// The judgement of one scan, from its readings alone: the health score and the plain-language
// findings, and the order of "busiest". Pure functions, so every rule is tested without a reader.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.hpp"
#include "records/records.hpp"

namespace lumivane::monitor {

/// What one pass over the process table counts.
struct Tallies {
    int roblox = 0;
    int browsers = 0;
    bool discord = false;
    bool spotify = false;
};

/// Counts one process, by its lower-case name.
void tally(Tallies& tallies, std::string_view lower_name);

/// The score as 100 minus what it lost, and the list of what it lost for. The score is kept within
/// 0 to 100; where the deductions would take it below 0, the list ends with the deduction that
/// reached 0, cut to the points that were left, and leaves out those that came after it. So the
/// listed points always add up to exactly 100 minus the score, and each one cost what it says.
class Scorecard {
public:
    void deduct(std::uint32_t points, std::string reason);
    std::uint32_t score() const;
    std::vector<ScoreDeduction> deductions() const;

private:
    std::vector<ScoreDeduction> m_deductions;
};

struct Health {
    std::uint32_t score = 100;
    std::vector<std::string> analysis;
    std::vector<ScoreDeduction> deductions; ///< adds up to 100 - score
};

/// The score (0 to 100) and findings for machine CPU and RAM load in percent, the process tallies and
/// the memory-growth lines of this scan.
Health assess(float cpu, float ram_percent, const Tallies& tallies, const std::vector<std::string>& growing);

/// True when CPU reading `a` is busier than `b`. A reading that is not a number counts as idle, so
/// this stays a strict weak order whatever the readings are.
bool busier(float a, float b);

/// "<name> - <cpu>% CPU" for the six busiest processes, busiest first.
std::vector<std::string> top_process_lines(std::span<const platform::ProcessSample> processes);

} // namespace lumivane::monitor
