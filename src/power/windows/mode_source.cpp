/*
 * Answers both mode requests with powercfg through the default tool runner, passing results and
 * error texts on unchanged.
 */
#include "power/mode_source.hpp"

#include "power/performance_mode.hpp"

namespace lumivane {

std::expected<PerformanceModeInfo, std::string> current_performance_mode() {
    return get_performance_mode(default_tool_runner());
}

std::expected<PerformanceModeInfo, std::string> change_performance_mode(std::string_view mode) {
    return set_performance_mode(default_tool_runner(), mode);
}

} // namespace lumivane
