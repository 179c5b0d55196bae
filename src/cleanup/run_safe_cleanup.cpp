/*
 * Gathers the temp folders named by the environment, walks them and totals the outcome in one
 * record. `CleanupTargets::add` filters candidates as they come, by the folder rule and by
 * identity; nesting is settled later in `targets()`, because an outer folder may be added after
 * the one inside it. The resulting list goes to `clean_temp_targets` here, or to
 * `preview_temp_targets` for a preview. Refusals travel beside the list as warnings and reach the
 * record even when no folder is left. The Linux desktop has its own gathering and branches off
 * first.
 */
#include "cleanup/run_safe_cleanup.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "cleanup/cleanup_result.hpp"
#include "cleanup/deletion_walker.hpp"
#include "cleanup/linux_targets.hpp"
#include "platform/environment.hpp"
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

CleanupTargets::CleanupTargets(std::vector<ProtectedFolder> protected_list)
    : m_protected(std::move(protected_list)) {}

void CleanupTargets::add(std::string label, std::string_view variable, const std::filesystem::path& path) {
    const std::string text = platform::path_to_utf8(path);
    // The rule first, so that a refused value is named even where it names nothing.
    auto refused = refuse_cleanup_folder(text, m_protected, platform::host_path_style());
    auto metadata = platform::files::stat_path(path);
    // A candidate that is missing or not a directory is dropped without a warning, unless the rule
    // has already refused its text; that refusal still has to be reported below.
    if (!refused && (!metadata || metadata->kind != platform::files::EntryKind::directory))
        return;
    // The second check takes the path itself and runs only for a directory that exists and whose
    // text passed the first rule.
    if (!refused)
        refused = check_cleanup_folder(path, m_protected);
    if (refused) {
        m_warnings.push_back(std::string(variable) + " was skipped: \"" + text + "\" " + *refused);
        return;
    }
    // `metadata` holds a value from here on: a failed stat has returned above, either silently or
    // through the refusal. The list is short, so a linear search by identity is enough, and the
    // entry taken first keeps its label.
    for (const auto& taken : m_taken) {
        if (taken.id == metadata->id)
            return;
    }
    auto resolved = platform::files::resolve_path(path);
    m_taken.push_back(
        {{std::move(label), path}, metadata->id, resolved ? platform::path_to_utf8(*resolved) : ""});
}

std::vector<CleanupTarget> CleanupTargets::targets() const {
    // A folder inside another one is walked with it. Resolved paths hold no links, so being inside
    // is a matter of their components.
    const PathStyle style = platform::host_path_style();
    std::vector<CleanupTarget> targets;
    for (const auto& inner : m_taken) {
        const auto inner_path = normalise_path(inner.resolved, style);
        const bool nested =
            inner_path && std::any_of(m_taken.begin(), m_taken.end(), [&](const Taken& outer) {
                const auto outer_path = normalise_path(outer.resolved, style);
                // The size test must come before `std::equal`, which reads as many parts from the
                // inner path as the outer one has. With parts {a, b} outside and {a, b, c} inside,
                // 2 < 3 and both leading parts match, so the inner folder is dropped. {a, bc} is
                // kept, since whole parts are compared and not characters.
                return &outer != &inner && outer_path && outer_path->root == inner_path->root &&
                       outer_path->parts.size() < inner_path->parts.size() &&
                       std::equal(outer_path->parts.begin(), outer_path->parts.end(),
                                  inner_path->parts.begin());
            });
        if (!nested)
            targets.push_back(inner.target);
    }
    return targets;
}

CleanupTargets gather_cleanup_targets() {
    CleanupTargets targets;
    // The order decides which label a shared folder gets. On a usual Windows account TEMP, TMP and
    // LOCALAPPDATA\Temp are one directory, which is then listed once as "User Temp" and not walked
    // three times.
    if (auto temp = folder_from("TEMP"))
        targets.add("User Temp", "TEMP", *temp);
    if (auto tmp = folder_from("TMP"))
        targets.add("User TMP", "TMP", *tmp);
    if (auto local = folder_from("LOCALAPPDATA"))
        targets.add("Local AppData Temp", "LOCALAPPDATA", *local / "Temp");
    if (auto windir = folder_from("WINDIR"))
        targets.add("Windows Temp", "WINDIR", *windir / "Temp");
    return targets;
}

CleanupResult no_cleanup_targets(const std::vector<std::string>& warnings) {
    auto result = failed_cleanup("No cleanup targets were found on this system",
                                 "LumiVane could not find any temp folders to clean");
    result.warnings.insert(result.warnings.end(), warnings.begin(), warnings.end());
    return result;
}

CleanupResult clean_temp_targets(const std::vector<CleanupTarget>& targets, const EntryRules* rules,
                                 const std::vector<std::string>& warnings) {
    CleanupResult result;
    result.success = true;
    for (const auto& target : targets) {
        // Fresh counters for each target keep its own figures apart; `add_target_result` brings
        // them into the record.
        CleanupCounters counters;
        clean_directory(target.path, counters, WalkMode::remove, rules);
        add_target_result(result, target.label, target.path, counters);
    }
    // Skipped entries are normal in a temp folder, so they add a warning here and do not clear
    // `success`.
    if (result.skipped_entries > 0)
        result.warnings.push_back(
            "Some files were skipped because they were in use, protected, or too recent");
    result.warnings.insert(result.warnings.end(), warnings.begin(), warnings.end());
    // Built after the loop, because it reads the totals that the targets have added to.
    result.summary = "Cleanup finished: removed " + std::to_string(result.deleted_files) + " files and " +
                     std::to_string(result.deleted_dirs) + " folders, freed " +
                     format_one_decimal(result.freed_mb) + " MB";
    return result;
}

CleanupResult run_safe_cleanup() {
    if (platform::layout() == platform::Layout::linux_desktop)
        return run_linux_safe_cleanup(TempRoots::of_this_system());
    const auto gathered = gather_cleanup_targets();
    const auto targets = gathered.targets();
    if (targets.empty())
        return no_cleanup_targets(gathered.warnings());
    return clean_temp_targets(targets, nullptr, gathered.warnings());
}

} // namespace lumivane
