/*
 * Connects two command names to the functions that list and switch startup items; each handler
 * asks for the default tool runner when it is called, not when it is registered.
 */
#include "startup/startup_commands.hpp"

#include "startup/startup_items.hpp"
#include "startup/startup_switch.hpp"

namespace lumivane {

void register_startup_commands(CommandTable& table) {
    table.add_plain("get_startup_items", [] { return get_startup_items(default_tool_runner()); });
    table.add_with<StartupToggleRequest>("set_startup_item_enabled", "request",
                                         [](const StartupToggleRequest& request) {
                                             return set_startup_item_enabled(default_tool_runner(), request);
                                         });
}

} // namespace lumivane
