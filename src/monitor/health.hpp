#pragma once
// The judgement of one scan, from its readings alone: the health score and the plain-language
// findings, and the order of "busiest". Pure functions, so every rule is tested without a reader.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.hpp"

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

struct Health {
    std::uint32_t score = 100;
    std::vector<std::string> analysis;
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
