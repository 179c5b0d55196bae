/*
 * Finds the Explorer cache folder and removes, or in preview mode counts, the old thumbnail
 * databases directly in it. `thumbnail_cache_folder` either yields a folder that passed the
 * cleanup folder rule and exists, or a finished failure record that the caller returns as it is.
 * `walk_thumbnail_cache` then picks entries by kind and name and leaves the age test and the
 * removal to `delete_if_old`. The preview shares both functions, so a change to either alters what
 * is shown and what is deleted alike.
 */
#include "cleanup/run_thumbnail_cache_cleanup.hpp"

#include <filesystem>

#include "cleanup/cleanup_folder_rule.hpp"
#include "cleanup/cleanup_result.hpp"
#include "cleanup/deletion_walker.hpp"
#include "cleanup/linux_targets.hpp"
#include "platform/environment.hpp"
#include "platform/file_ops.hpp"
#include "platform/layout.hpp"
#include "platform/paths.hpp"
#include "text/text.hpp"

namespace lumivane {

CleanupCounters walk_thumbnail_cache(const std::filesystem::path& folder, WalkMode mode) {
    CleanupCounters counters;
    auto dir = platform::files::Directory::open(folder);
    // A failed open is passed on as the listing's error, so one branch handles both failures.
    auto entries = dir ? dir->list() : std::unexpected(dir.error());
    if (!entries) {
        // A folder that cannot be read counts as a single skipped entry, so the result does not
        // look like an empty cache.
        skip(counters, platform::files::is_refused(entries.error()) ? SkipReason::in_use : SkipReason::other);
        return counters;
    }
    for (const auto& entry : *entries) {
        platform::files::EntryKind kind = entry.kind;
        // A listing may leave an entry's kind open; it is then asked for through the open folder,
        // by name. If that fails too, the entry is counted as skipped and the walk goes on.
        if (kind == platform::files::EntryKind::unknown) {
            auto metadata = dir->stat_child(entry.name);
            if (!metadata) {
                skip(counters,
                     platform::files::is_refused(metadata.error()) ? SkipReason::in_use : SkipReason::other);
                continue;
            }
            kind = metadata->kind;
        }
        // Both tests come before `delete_if_old`, so nothing else reaches it: "thumbcache_96.db"
        // passes as a file, while "iconcache_96.db" or a folder with a matching name is passed
        // over.
        if (kind != platform::files::EntryKind::file || !is_thumbnail_cache_name(entry.name))
            continue;
        delete_if_old(*dir, entry.name, counters, mode);
    }
    return counters;
}

std::expected<std::filesystem::path, CleanupResult> thumbnail_cache_folder() {
    auto local = platform::env::get("LOCALAPPDATA");
    if (!local || local->empty())
        return std::unexpected(failed_cleanup("Thumbnail cache path was not found",
                                              "LOCALAPPDATA is not available on this system"));
    auto folder = platform::path_from_utf8(*local) / "Microsoft" / "Windows" / "Explorer";
    const auto protected_list = protected_folders();
    // The rule is applied to the text before the folder is looked up, so a refused location is
    // reported as refused even if it does not exist.
    auto refused =
        refuse_cleanup_folder(platform::path_to_utf8(folder), protected_list, platform::host_path_style());
    if (!refused)
        refused = check_cleanup_folder(folder, protected_list);
    if (refused) {
        auto failed = failed_cleanup("Thumbnail cache path was not found",
                                     "LOCALAPPDATA is not available on this system");
        // The failure's fixed texts are the same as for an unset variable; this warning is what
        // tells the two cases apart.
        failed.warnings.push_back("LOCALAPPDATA was skipped: \"" + platform::path_to_utf8(folder) + "\" " +
                                  *refused);
        return std::unexpected(std::move(failed));
    }
    auto metadata = platform::files::stat_path(folder);
    if (!metadata || metadata->kind != platform::files::EntryKind::directory)
        return std::unexpected(failed_cleanup("Thumbnail cache folder was not found",
                                              "LumiVane could not find the Windows Explorer cache folder"));
    return folder;
}

bool is_thumbnail_cache_name(std::string_view name) {
    // Lower-casing first lets "ThumbCache_256.DB" match as well.
    const std::string lower = text::to_lower(name);
    return lower.starts_with("thumbcache") && lower.ends_with(".db");
}

CleanupResult run_thumbnail_cache_cleanup() {
    if (platform::layout() == platform::Layout::linux_desktop)
        return run_linux_thumbnail_cleanup(ThumbnailRoots::of_this_system());
    auto folder = thumbnail_cache_folder();
    if (!folder)
        return folder.error();

    CleanupResult result;
    result.success = true;
    add_target_result(result, kThumbnailCacheLabel, *folder, walk_thumbnail_cache(*folder, WalkMode::remove));
    finish_thumbnail_cleanup(
        result, "Some thumbnail cache files were skipped because Explorer or Windows still had them open");
    return result;
}

} // namespace lumivane
