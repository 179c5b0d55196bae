/*
 * Lists, as UTF-8 text, the folders each cleanup would work on, without starting a cleanup. The
 * layout picks the branch, and the folders come from the target functions of the cleanup headers.
 */
#include "cleanup/cleanup_scope.hpp"

#include "cleanup/linux_targets.hpp"
#include "cleanup/run_safe_cleanup.hpp"
#include "cleanup/run_thumbnail_cache_cleanup.hpp"
#include "platform/layout.hpp"
#include "platform/paths.hpp"

namespace lumivane {

namespace {

void add_paths(std::vector<std::string>& out, const std::vector<CleanupTarget>& targets) {
    for (const auto& target : targets)
        out.push_back(platform::path_to_utf8(target.path));
}

} // namespace

CleanupScope get_cleanup_scope() {
    CleanupScope scope;
    // Layouts other than linux_desktop take the Windows path below.
    if (platform::layout() == platform::Layout::linux_desktop) {
        scope.system = "linux";
        add_paths(scope.safe_folders, gather_linux_temp_targets(TempRoots::of_this_system(), nullptr));
        // With no thumbnail folders to name, the list simply stays empty; the same holds for the
        // Windows branch.
        if (auto folders = linux_thumbnail_folders(ThumbnailRoots::of_this_system()))
            add_paths(scope.thumbnail_folders, *folders);
        return scope;
    }
    scope.system = "windows";
    add_paths(scope.safe_folders, gather_cleanup_targets().targets());
    if (auto folder = thumbnail_cache_folder())
        scope.thumbnail_folders.push_back(platform::path_to_utf8(*folder));
    return scope;
}

} // namespace lumivane
