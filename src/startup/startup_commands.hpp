#pragma once
#include "lib/command_table.hpp"

namespace lumivane {

/// Adds `get_startup_items` and `set_startup_item_enabled` to the table.
void register_startup_commands(CommandTable& table);

} // namespace lumivane
