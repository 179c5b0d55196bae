#include "cleanup/preview_cleanup.hpp"

#include "cleanup/cleanup_result.hpp"
#include "cleanup/deletion_walker.hpp"
#include "cleanup/run_safe_cleanup.hpp"
#include "cleanup/run_thumbnail_cache_cleanup.hpp"

namespace lumivane {

CleanupPreview preview_safe_cleanup() {
    const auto gathered = gather_cleanup_targets();
    const auto targets = gathered.targets();
    if (targets.empty())
        return failed_preview(no_cleanup_targets(gathered.warnings()));
    CleanupPreview preview;
    for (const auto& target : targets) {
        CleanupCounters counters;
        clean_directory(target.path, counters, WalkMode::preview);
        add_target_preview(preview, target.label, target.path, counters);
    }
    finish_preview(preview);
    preview.warnings.insert(preview.warnings.end(), gathered.warnings().begin(), gathered.warnings().end());
    return preview;
}

CleanupPreview preview_thumbnail_cache_cleanup() {
    auto folder = thumbnail_cache_folder();
    if (!folder)
        return failed_preview(folder.error());
    CleanupPreview preview;
    add_target_preview(preview, kThumbnailCacheLabel, *folder,
                       walk_thumbnail_cache(*folder, WalkMode::preview));
    finish_preview(preview);
    return preview;
}

} // namespace lumivane
