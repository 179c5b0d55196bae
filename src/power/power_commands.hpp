#pragma once
#include "lib/command_table.hpp"

namespace lumivane {

/// Adds `get_performance_mode` and `set_performance_mode` to the table.
void register_power_commands(CommandTable& table);

} // namespace lumivane
