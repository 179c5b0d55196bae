/*
 * Chooses at run time, by platform::layout(), who reads and changes the performance mode: the
 * Windows layout goes through the default tool runner, every other layout through power_profiles,
 * with results passed back unchanged.
 */
#include "power/mode_source.hpp"

#include "platform/layout.hpp"
#include "power/linux/power_profiles.hpp"
#include "power/performance_mode.hpp"

namespace lumivane {

std::expected<PerformanceModeInfo, std::string> current_performance_mode() {
    if (platform::layout() == platform::Layout::windows)
        return get_performance_mode(default_tool_runner());
    return power_profiles::get_mode();
}

std::expected<PerformanceModeInfo, std::string> change_performance_mode(std::string_view mode) {
    if (platform::layout() == platform::Layout::windows)
        return set_performance_mode(default_tool_runner(), mode);
    return power_profiles::set_mode(mode);
}

} // namespace lumivane
