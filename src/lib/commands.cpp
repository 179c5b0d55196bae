#include "cleanup/cleanup_commands.hpp"
#include "lib/command_table.hpp"
#include "monitor/monitor.hpp"
#include "power/power_commands.hpp"
#include "startup/startup_commands.hpp"

// Each subsystem registers its commands here, under their exact names.

namespace lumivane {

const CommandTable& command_table() {
    static const CommandTable table = [] {
        CommandTable t;
        register_monitor_commands(t);
        register_cleanup_commands(t);
        register_startup_commands(t);
        register_power_commands(t);
        return t;
    }();
    return table;
}

} // namespace lumivane
