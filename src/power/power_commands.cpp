/*
 * Registers the two power commands; each handler fetches the default tool runner when it is
 * called, not at registration.
 */
#include "power/power_commands.hpp"

#include "power/performance_mode.hpp"

namespace lumivane {

void register_power_commands(CommandTable& table) {
    table.add_plain("get_performance_mode", [] { return get_performance_mode(default_tool_runner()); });
    table.add_with<std::string>("set_performance_mode", "mode", [](const std::string& mode) {
        return set_performance_mode(default_tool_runner(), mode);
    });
}

} // namespace lumivane
