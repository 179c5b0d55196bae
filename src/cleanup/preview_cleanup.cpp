/*
 * Counts what the two cleanups would remove by running walks in the mode that removes nothing. On
 * the Linux desktop both commands hand over to the Linux versions; elsewhere the folders come from
 * the same gathering functions the cleanups call, so both look in the same places. When gathering
 * finds no folder, the cleanup's failed record is turned into a preview by `failed_preview`.
 * Otherwise counters go from the walk into the preview, and `finish_preview` runs after the last
 * folder has been added.
 */
#include "cleanup/preview_cleanup.hpp"

#include "cleanup/cleanup_result.hpp"
#include "cleanup/deletion_walker.hpp"
#include "cleanup/linux_targets.hpp"
#include "cleanup/run_safe_cleanup.hpp"
#include "cleanup/run_thumbnail_cache_cleanup.hpp"
#include "platform/layout.hpp"

namespace lumivane {

CleanupPreview preview_temp_targets(const std::vector<CleanupTarget>& targets, const EntryRules* rules,
                                    const std::vector<std::string>& warnings) {
    CleanupPreview preview;
    for (const auto& target : targets) {
        CleanupCounters counters;
        clean_directory(target.path, counters, WalkMode::preview, rules);
        add_target_preview(preview, target.label, target.path, counters);
    }
    finish_preview(preview);
    // Appended last, so the gathering's refusals follow anything already in the list.
    preview.warnings.insert(preview.warnings.end(), warnings.begin(), warnings.end());
    return preview;
}

CleanupPreview preview_safe_cleanup() {
    if (platform::layout() == platform::Layout::linux_desktop)
        return preview_linux_safe_cleanup(TempRoots::of_this_system());
    const auto gathered = gather_cleanup_targets();
    const auto targets = gathered.targets();
    if (targets.empty())
        return failed_preview(no_cleanup_targets(gathered.warnings()));
    return preview_temp_targets(targets, nullptr, gathered.warnings());
}

CleanupPreview preview_thumbnail_cache_cleanup() {
    if (platform::layout() == platform::Layout::linux_desktop)
        return preview_linux_thumbnail_cleanup(ThumbnailRoots::of_this_system());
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
