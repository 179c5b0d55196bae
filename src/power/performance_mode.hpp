#pragma once
// The performance mode: the active power scheme seen through three names, read and set with
// `powercfg`. Nothing is kept between calls.
#include <expected>
#include <string>
#include <string_view>

#include "records/records.hpp"
#include "runner/tool_runner.hpp"

namespace lumivane {

/// Reads the active scheme: "performance", "balanced", "quiet" or "unknown", with the tool's output.
std::expected<PerformanceModeInfo, std::string> get_performance_mode(ToolRunner& runner);

/// Activates the scheme of `mode` (any letter case) and reads the mode back.
std::expected<PerformanceModeInfo, std::string> set_performance_mode(ToolRunner& runner,
                                                                     std::string_view mode);

} // namespace lumivane
