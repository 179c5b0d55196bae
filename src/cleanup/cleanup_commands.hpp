#pragma once
#include "lib/command_table.hpp"

namespace lumivane {

/// Registers `run_safe_cleanup`, `run_thumbnail_cache_cleanup` and their previews,
/// `preview_safe_cleanup` and `preview_thumbnail_cache_cleanup`.
void register_cleanup_commands(CommandTable& table);

} // namespace lumivane
