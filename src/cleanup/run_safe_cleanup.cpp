#include "cleanup/run_safe_cleanup.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "cleanup/cleanup_result.hpp"
#include "cleanup/deletion_walker.hpp"
#include "platform/environment.hpp"
#include "cleanup/linux_targets.hpp"
#include "platform/file_ops.hpp"
#include "platform/layout.hpp"
#include "platform/paths.hpp"
#include "text/text.hpp"

namespace lumivane {

namespace {

// A variable's value as a folder, or nothing when it is unset, not valid Unicode or empty. An empty
// value names no folder; taken as a path it would be the current directory's "Temp".
std::optional<std::filesystem::path> folder_from(const char* variable) {
    auto value = platform::env::get(variable);
    if (!value || value->empty())
        return std::nullopt;
    return platform::path_from_utf8(*value);
}

} // namespace

std::string cleanup_key(const std::filesystem::path& path) {
    std::string key = platform::path_to_utf8(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    return text::to_lower(key);
}

void add_cleanup_target(std::unordered_set<std::string>& seen, std::vector<CleanupTarget>& targets,
                        std::string label, const std::filesystem::path& path) {
    auto metadata = platform::files::stat_path(path);
    if (!metadata || metadata->kind != platform::files::EntryKind::directory)
        return;
    if (!seen.insert(cleanup_key(path)).second)
        return;
    targets.push_back({std::move(label), path});
}

std::vector<CleanupTarget> gather_cleanup_targets() {
    std::unordered_set<std::string> seen;
    std::vector<CleanupTarget> targets;
    if (auto temp = folder_from("TEMP"))
        add_cleanup_target(seen, targets, "User Temp", *temp);
    if (auto tmp = folder_from("TMP"))
        add_cleanup_target(seen, targets, "User TMP", *tmp);
    if (auto local = folder_from("LOCALAPPDATA"))
        add_cleanup_target(seen, targets, "Local AppData Temp", *local / "Temp");
    if (auto windir = folder_from("WINDIR"))
        add_cleanup_target(seen, targets, "Windows Temp", *windir / "Temp");
    return targets;
}

CleanupResult no_cleanup_targets() {
    return failed_cleanup("No cleanup targets were found on this system",
                          "LumiVane could not find any temp folders to clean");
}

CleanupResult clean_temp_targets(const std::vector<CleanupTarget>& targets, const EntryRules* rules) {
    CleanupResult result;
    result.success = true;
    for (const auto& target : targets) {
        CleanupCounters counters;
        clean_directory(target.path, counters, WalkMode::remove, rules);
        add_target_result(result, target.label, target.path, counters);
    }
    if (result.skipped_entries > 0)
        result.warnings.push_back(
            "Some files were skipped because they were in use, protected, or too recent");
    result.summary = "Cleanup finished: removed " + std::to_string(result.deleted_files) + " files and " +
                     std::to_string(result.deleted_dirs) + " folders, freed " +
                     format_one_decimal(result.freed_mb) + " MB";
    return result;
}

CleanupResult run_safe_cleanup() {
    if (platform::layout() == platform::Layout::linux_desktop)
        return run_linux_safe_cleanup(TempRoots::of_this_system());
    const auto targets = gather_cleanup_targets();
    if (targets.empty())
        return no_cleanup_targets();
    return clean_temp_targets(targets, nullptr);
}

} // namespace lumivane
