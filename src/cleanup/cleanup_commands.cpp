#include "cleanup/cleanup_commands.hpp"

#include "cleanup/run_safe_cleanup.hpp"
#include "cleanup/run_thumbnail_cache_cleanup.hpp"

namespace lumivane {

void register_cleanup_commands(CommandTable& table) {
    table.add_plain("run_safe_cleanup", [] { return run_safe_cleanup(); });
    table.add_plain("run_thumbnail_cache_cleanup", [] { return run_thumbnail_cache_cleanup(); });
}

} // namespace lumivane
