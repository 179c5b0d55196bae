#include "cleanup/cleanup_scope.hpp"
#include "cleanup/preview_cleanup.hpp"
#include "cleanup/run_safe_cleanup.hpp"
#include "cleanup/run_thumbnail_cache_cleanup.hpp"
#include "lib/command_table.hpp"
#include "monitor/monitor.hpp"
#include "monitor/system_drives.hpp"
#include "platform/layout.hpp"
#include "power/mode_source.hpp"
#include "power/performance_mode.hpp"
#include "runner/tool_runner.hpp"
#include "startup/autostart.hpp"
#include "startup/startup_items.hpp"
#include "startup/startup_switch.hpp"

// The commands under their exact names, each wired to the subsystem function that does the work.
// This is the only place that knows both the table and the subsystems.

namespace lumivane {

namespace {

void add_monitor_commands(CommandTable& table) {
    using monitor::MemoryHistory;
    using monitor::SystemSnapshot;
    table.add_plain("get_lumivane_status", [] {
        return monitor::get_lumivane_status(SystemSnapshot::shared(), MemoryHistory::shared());
    });
    table.add_plain("get_processes", [] { return monitor::get_processes(SystemSnapshot::shared()); });
    // `start_time`, as the list gave it, binds the kill to the process the user saw.
    table.add_with_optional<std::uint32_t, ProcessStart>(
        "kill_process", "pid", "start_time", [](std::uint32_t pid, std::optional<ProcessStart> start) {
            return monitor::kill_process(SystemSnapshot::shared(), pid,
                                         start ? std::optional(start->value) : std::nullopt);
        });
    // The same pin: with `start_time` the details are only ever those of the process the list showed.
    table.add_with_optional<std::uint32_t, ProcessStart>(
        "get_process_details", "pid", "start_time", [](std::uint32_t pid, std::optional<ProcessStart> start) {
            return monitor::get_process_details(SystemSnapshot::shared(), pid,
                                                start ? std::optional(start->value) : std::nullopt);
        });
    // The process and everything it started, each member pinned like a kill.
    table.add_with_optional<std::uint32_t, ProcessStart>(
        "kill_process_tree", "pid", "start_time", [](std::uint32_t pid, std::optional<ProcessStart> start) {
            return monitor::kill_process_tree(SystemSnapshot::shared(), pid,
                                              start ? std::optional(start->value) : std::nullopt);
        });
    // Free and total space of the system's drive and of the home folder's, when that is another one.
    table.add_plain("get_system_drives", [] { return monitor::get_system_drives(); });
}

bool on_linux_desktop() {
    return platform::layout() == platform::Layout::linux_desktop;
}

void add_startup_commands(CommandTable& table) {
    // The Linux desktop's startup items are its autostart entries; the Windows layout's are the Run
    // keys and Startup folders.
    table.add_plain("get_startup_items", [] {
        return on_linux_desktop() ? get_autostart_items()
                                  : get_startup_items(*default_registry(default_tool_runner()));
    });
    table.add_with<StartupToggleRequest>(
        "set_startup_item_enabled", "request", [](const StartupToggleRequest& request) {
            if (on_linux_desktop())
                return set_autostart_item_enabled(request);
            return set_startup_item_enabled(*default_registry(default_tool_runner()), request);
        });
}

void add_power_commands(CommandTable& table) {
    table.add_plain("get_performance_mode", [] { return current_performance_mode(); });
    table.add_with<std::string>("set_performance_mode", "mode",
                                [](const std::string& mode) { return change_performance_mode(mode); });
}

void add_cleanup_commands(CommandTable& table) {
    table.add_plain("run_safe_cleanup", [] { return run_safe_cleanup(); });
    table.add_plain("run_thumbnail_cache_cleanup", [] { return run_thumbnail_cache_cleanup(); });
    // What each cleanup would do now, without removing anything.
    table.add_plain("preview_safe_cleanup", [] { return preview_safe_cleanup(); });
    table.add_plain("preview_thumbnail_cache_cleanup", [] { return preview_thumbnail_cache_cleanup(); });
    // Which folders the two cleanups act on here, so that the page can name them.
    table.add_plain("get_cleanup_scope", [] { return get_cleanup_scope(); });
}

} // namespace

const CommandTable& command_table() {
    static const CommandTable table = [] {
        CommandTable t;
        add_monitor_commands(t);
        add_cleanup_commands(t);
        add_startup_commands(t);
        add_power_commands(t);
        return t;
    }();
    return table;
}

} // namespace lumivane
