/*
 * Ties four command names in the table to the two cleanups and their two previews; each lambda
 * takes no argument and hands back the record its function returns.
 */
#include "cleanup/cleanup_commands.hpp"

#include "cleanup/preview_cleanup.hpp"
#include "cleanup/run_safe_cleanup.hpp"
#include "cleanup/run_thumbnail_cache_cleanup.hpp"

namespace lumivane {

void register_cleanup_commands(CommandTable& table) {
    table.add_plain("run_safe_cleanup", [] { return run_safe_cleanup(); });
    table.add_plain("run_thumbnail_cache_cleanup", [] { return run_thumbnail_cache_cleanup(); });
    table.add_plain("preview_safe_cleanup", [] { return preview_safe_cleanup(); });
    table.add_plain("preview_thumbnail_cache_cleanup", [] { return preview_thumbnail_cache_cleanup(); });
}

} // namespace lumivane
