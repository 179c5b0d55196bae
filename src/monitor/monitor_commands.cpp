/*
 * Registers three monitor commands whose handlers fetch the shared snapshot, and for the status
 * also the shared memory history, in their own bodies, so that registering them here creates
 * neither object.
 */
#include "lib/command_table.hpp"
#include "monitor/monitor.hpp"

namespace lumivane {

void register_monitor_commands(CommandTable& table) {
    using monitor::MemoryHistory;
    using monitor::SystemSnapshot;
    table.add_plain("get_lumivane_status",
                    [] { return monitor::get_lumivane_status(SystemSnapshot::shared(), MemoryHistory::shared()); });
    table.add_plain("get_processes", [] { return monitor::get_processes(SystemSnapshot::shared()); });
    table.add_with<std::uint32_t>("kill_process", "pid", [](std::uint32_t pid) {
        return monitor::kill_process(SystemSnapshot::shared(), pid);
    });
}

} // namespace lumivane
