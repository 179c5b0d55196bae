#pragma once
// The performance mode: the active power scheme seen through three names, read and set with
// `powercfg`. Nothing is kept between calls.
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"
#include "runner/tool_runner.hpp"

namespace lumivane {

/// The three modes a user can pick, in the order the page and the records list them.
inline constexpr std::array<std::string_view, 3> kModeNames{"performance", "balanced", "quiet"};

/// The mode word `argument` names in any letter case, or nothing when it names none of the three.
std::optional<std::string_view> mode_word(std::string_view argument);

/// "Unsupported mode '<mode>'. Use performance, balanced, or quiet."
std::string unsupported_mode_message(std::string_view mode);

/// The three modes, each available (a power scheme exists for every one of them).
std::vector<ModeAvailability> every_mode_available();

/// Reads the active scheme: "performance", "balanced", "quiet" or "unknown", with the tool's output.
std::expected<PerformanceModeInfo, std::string> get_performance_mode(ToolRunner& runner);

/// Activates the scheme of `mode` (any letter case) and reads the mode back.
std::expected<PerformanceModeInfo, std::string> set_performance_mode(ToolRunner& runner,
                                                                     std::string_view mode);

} // namespace lumivane
