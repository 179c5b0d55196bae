#pragma once
// Numbers in the monitor's display lines.
#include <string>

namespace lumivane::monitor {

/// `value` in fixed-point notation with exactly `decimals` decimals, rounded to nearest from the
/// float's exact binary value with ties to the even digit: 0.25 -> "0.2", 812.5 -> "812" at 0
/// decimals. Independent of the process locale.
std::string format_fixed(float value, int decimals);

} // namespace lumivane::monitor
