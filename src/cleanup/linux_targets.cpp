/*
 * Chooses the folders that the Linux temp and thumbnail cleanups act on, and supplies the rules
 * for what must stay in them. A temp run gathers its targets, scans for files that programs hold,
 * builds the rules from that scan and hands both to the shared temp cleanup. A thumbnail run finds
 * its cache folders and walks them here, choosing files by name and passing them to the walker's
 * file step. Paths travel in the roots structs, so a caller can supply other folders than those of
 * the environment.
 */
#include "cleanup/linux_targets.hpp"

#include <algorithm>
#include <array>

#include "cleanup/cleanup_folder_rule.hpp"
#include "cleanup/cleanup_result.hpp"
#include "platform/environment.hpp"
#include "platform/file_ops.hpp"
#include "platform/paths.hpp"

namespace lumivane {

namespace {

namespace files = platform::files;

// An absolute path from a variable, or nothing when it is unset, not Unicode, empty or relative
// (a relative value would name a folder below wherever the program was started).
std::optional<std::filesystem::path> absolute_from(const char* variable) {
    auto value = platform::env::get(variable);
    if (!value || value->empty())
        return std::nullopt;
    auto path = platform::path_from_utf8(*value);
    // With XDG_CACHE_HOME set to "cache" this gives nothing, and the thumbnail cleanup falls back
    // to .cache under HOME.
    if (!path.is_absolute())
        return std::nullopt;
    return path;
}

std::optional<files::FileId> folder_id(const std::filesystem::path& path) {
    auto metadata = files::stat_path(path);
    if (!metadata || metadata->kind != files::EntryKind::directory)
        return std::nullopt;
    return metadata->id;
}

// Compares folders by identity, not by spelling, so two paths to one folder give one target under
// the first label. A folder that is missing or unreadable is left out without a warning, so the
// caller has to check for an empty list.
void add_unique(std::vector<files::FileId>& seen, std::vector<CleanupTarget>& targets, std::string label,
                const std::filesystem::path& path) {
    auto id = folder_id(path);
    if (!id || std::find(seen.begin(), seen.end(), *id) != seen.end())
        return;
    seen.push_back(*id);
    targets.push_back({std::move(label), path});
}

} // namespace

// The first test that matches gives the reason that is counted. For a directory any reason keeps
// everything below it, as the walker then does not enter. In a removal the walker asks again about
// the file it has taken, still under its original name.
std::optional<SkipReason> LinuxRules::keep(std::string_view name, const files::Metadata& metadata) const {
    // Null in the thumbnail cleanup, which makes no scan.
    if (m_held != nullptr && (m_held->is_open(metadata.id) || m_held->is_locked(metadata.id)))
        return SkipReason::in_use;
    // Tested on the bare entry name, so it holds at any depth of the walk and not just directly in
    // the temp folder.
    if (m_temp_names && is_protected_temp_name(name))
        return SkipReason::other;
    if (!metadata.owner || metadata.owner != m_owner)
        return SkipReason::other; // someone else's, as root too
    // On a directory the sticky bit marks a place shared between users, as /tmp is, so such a
    // folder stays whole even when this user owns it.
    if (metadata.sticky)
        return SkipReason::other;
    return std::nullopt;
}

bool LinuxRules::old_enough(const files::Metadata& metadata,
                            std::chrono::system_clock::time_point now) const {
    // The modification time alone can mislead: a file unpacked a minute ago may carry a date from
    // last year, but its status change time is new. A recent read keeps a file too, where the file
    // system records it.
    const auto newest = std::max({metadata.modified, metadata.accessed, metadata.status_changed});
    // With m_ahead at zero and now at 12:00:00 the limit is 11:50:00: an entry last touched at
    // 11:50:00 may go, one at 11:50:01 stays. A positive m_ahead moves the limit later by that
    // much.
    return newest <= now + m_ahead - kMinimumAge;
}

bool is_protected_temp_name(std::string_view name) {
    // Both ends must match: ".X0-lock" and ".X11-unix" are protected, ".Xauthority" is not.
    const bool display = name.starts_with(".X") && (name.ends_with("-unix") || name.ends_with("-lock"));
    // Running services keep their private temp folders under the systemd prefix, and krb5cc begins
    // the names of Kerberos credential caches, such as krb5cc_1000.
    return display || name.starts_with("systemd-private-") || name == ".ICE-unix" || name == ".font-unix" ||
           name.starts_with("krb5cc");
}

TempRoots TempRoots::of_this_system() {
    TempRoots roots;
    if (auto value = platform::env::get("TMPDIR"); value && !value->empty())
        roots.tmpdir = platform::path_from_utf8(*value);
    roots.home = absolute_from("HOME");
    roots.shared = {{"System Temp (/tmp)", "/tmp"}, {"System Temp (/var/tmp)", "/var/tmp"}};
    return roots;
}

std::vector<CleanupTarget> gather_linux_temp_targets(const TempRoots& roots,
                                                     std::vector<std::string>* warnings) {
    auto protected_list = protected_folders();
    // Has to happen before the list is moved into CleanupTargets below.
    if (roots.home)
        protected_list.push_back({"the user's home folder", platform::path_to_utf8(*roots.home)});
    // The shared folders first: TMPDIR is often /tmp itself, which is then listed once, by its name;
    // TMPDIR inside one of them is walked with it.
    CleanupTargets gathered(std::move(protected_list));
    for (const auto& [label, path] : roots.shared)
        gathered.add(label, platform::path_to_utf8(path), path);
    if (roots.tmpdir)
        gathered.add(kTmpdirLabel, "TMPDIR", *roots.tmpdir);
    // Appended, so warnings the caller already holds are kept.
    if (warnings != nullptr)
        warnings->insert(warnings->end(), gathered.warnings().begin(), gathered.warnings().end());
    return gathered.targets();
}

CleanupResult run_linux_safe_cleanup(const TempRoots& roots) {
    std::vector<std::string> warnings;
    const auto targets = gather_linux_temp_targets(roots, &warnings);
    if (targets.empty())
        return no_cleanup_targets(warnings);
    // Gathered once, before the first removal: what the programs hold does not depend on the folder.
    const auto held = platform::scan_held_files();
    // The rules hold a pointer to the scan, so it must outlive them and the walk.
    const LinuxRules rules(files::effective_owner(), &held, true, roots.ahead);
    return clean_temp_targets(targets, &rules, warnings);
}

CleanupPreview preview_linux_safe_cleanup(const TempRoots& roots) {
    std::vector<std::string> warnings;
    const auto targets = gather_linux_temp_targets(roots, &warnings);
    if (targets.empty())
        return failed_preview(no_cleanup_targets(warnings));
    // A preview makes its own scan, so a later removal may count differently if programs have
    // opened or closed files since.
    const auto held = platform::scan_held_files();
    const LinuxRules rules(files::effective_owner(), &held, true, roots.ahead);
    return preview_temp_targets(targets, &rules, warnings);
}

bool is_freedesktop_thumbnail_name(std::string_view name) {
    constexpr std::string_view kEnding = ".png";
    // The length test comes first because the digit test reads 32 characters. A match is 36 long:
    // 32 lowercase hex digits and the ending, so a name with "A" to "F" is refused.
    if (name.size() != 32 + kEnding.size() || !name.ends_with(kEnding))
        return false;
    return std::all_of(name.begin(), name.begin() + 32,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

ThumbnailRoots ThumbnailRoots::of_this_system() {
    return {absolute_from("XDG_CACHE_HOME"), absolute_from("HOME"), std::chrono::seconds{0}};
}

std::expected<std::vector<CleanupTarget>, CleanupResult>
linux_thumbnail_folders(const ThumbnailRoots& roots) {
    if (!roots.cache_home && !roots.home)
        return std::unexpected(
            failed_cleanup("Thumbnail cache path was not found", "HOME is not available on this system"));
    std::vector<files::FileId> seen;
    std::vector<CleanupTarget> targets;
    // HOME can be dereferenced here because the check above returned when both were unset.
    const auto cache = roots.cache_home ? *roots.cache_home : *roots.home / ".cache";
    add_unique(seen, targets, "Thumbnail Cache", cache / "thumbnails");
    if (roots.home)
        add_unique(seen, targets, "Old Thumbnail Cache", *roots.home / ".thumbnails");
    if (targets.empty())
        return std::unexpected(failed_cleanup("Thumbnail cache folder was not found",
                                              "LumiVane could not find a thumbnail cache folder"));
    return targets;
}

namespace {

// The subfolder `name` of `parent`, when it is a real folder (not a link) that can be opened; one that
// is there but cannot be opened counts one skip.
std::optional<files::Directory> subfolder(const files::Directory& parent, std::string_view name,
                                          CleanupCounters& counters) {
    auto metadata = parent.stat_child(name);
    if (!metadata || metadata->kind != files::EntryKind::directory) {
        // A missing subfolder is normal, for example when no "xx-large" thumbnail was ever made,
        // and is not counted. Neither is a link or a plain file of that name.
        if (!metadata && !files::is_not_found(metadata.error()))
            skip(counters, files::is_refused(metadata.error()) ? SkipReason::in_use : SkipReason::other);
        return std::nullopt;
    }
    // Opened against the identity just read, so a folder swapped in between is refused and counted
    // as a skip.
    auto dir = parent.open_child(name, metadata->id);
    if (!dir) {
        skip(counters, files::is_refused(dir.error()) ? SkipReason::in_use : SkipReason::other);
        return std::nullopt;
    }
    return std::move(*dir);
}

std::optional<std::vector<files::DirEntry>> listing(const files::Directory& dir, CleanupCounters& counters) {
    auto entries = dir.list();
    if (!entries) {
        skip(counters, files::is_refused(entries.error()) ? SkipReason::in_use : SkipReason::other);
        return std::nullopt;
    }
    return std::move(*entries);
}

// The thumbnails directly in `dir`; every other entry is passed over uncounted.
void pick_thumbnails(const files::Directory& dir, CleanupCounters& counters, WalkMode mode,
                     const EntryRules& rules) {
    const auto entries = listing(dir, counters);
    if (!entries)
        return;
    for (const auto& entry : *entries) {
        if (!is_freedesktop_thumbnail_name(entry.name))
            continue;
        auto kind = entry.kind;
        // Some file systems list names without a kind, so it is looked up. If that fails too, the
        // entry is passed over uncounted.
        if (kind == files::EntryKind::unknown) {
            auto metadata = dir.stat_child(entry.name);
            kind = metadata ? metadata->kind : files::EntryKind::unknown;
        }
        // Just a first sieve: the file step reads the metadata again and applies the rules to
        // that.
        if (kind == files::EntryKind::file)
            delete_if_old(dir, entry.name, counters, mode, &rules);
    }
}

} // namespace

// Visits fixed places instead of the whole tree, so other files in the cache stay uncounted and no
// folder is removed, even one left empty.
CleanupCounters walk_freedesktop_thumbnails(const std::filesystem::path& folder, WalkMode mode,
                                            const EntryRules& rules) {
    CleanupCounters counters;
    auto root = files::Directory::open(folder);
    if (!root) {
        skip(counters, files::is_refused(root.error()) ? SkipReason::in_use : SkipReason::other);
        return counters;
    }
    for (const char* size : {"normal", "large", "x-large", "xx-large"})
        if (auto dir = subfolder(*root, size, counters))
            pick_thumbnails(*dir, counters, mode, rules);
    // fail/<program>/: thumbnails that a program could not make, one folder per program.
    if (auto fail = subfolder(*root, "fail", counters)) {
        if (const auto programs = listing(*fail, counters)) {
            for (const auto& program : *programs) {
                // An unknown kind is let through because subfolder looks it up before opening.
                if (program.kind != files::EntryKind::directory && program.kind != files::EntryKind::unknown)
                    continue;
                if (auto dir = subfolder(*fail, program.name, counters))
                    pick_thumbnails(*dir, counters, mode, rules);
            }
        }
    }
    return counters;
}

CleanupResult run_linux_thumbnail_cleanup(const ThumbnailRoots& roots) {
    auto folders = linux_thumbnail_folders(roots);
    if (!folders)
        return folders.error();
    // No held files and no protected names here: owner, sticky bit and age decide.
    const LinuxRules rules(files::effective_owner(), nullptr, false, roots.ahead);
    CleanupResult result;
    result.success = true;
    for (const auto& folder : *folders)
        add_target_result(result, folder.label, folder.path,
                          walk_freedesktop_thumbnails(folder.path, WalkMode::remove, rules));
    finish_thumbnail_cleanup(
        result, "Some thumbnails were skipped because they were too recent or belong to another user");
    return result;
}

CleanupPreview preview_linux_thumbnail_cleanup(const ThumbnailRoots& roots) {
    auto folders = linux_thumbnail_folders(roots);
    // Carries the same failure that the removing run would return.
    if (!folders)
        return failed_preview(folders.error());
    const LinuxRules rules(files::effective_owner(), nullptr, false, roots.ahead);
    CleanupPreview preview;
    for (const auto& folder : *folders)
        add_target_preview(preview, folder.label, folder.path,
                           walk_freedesktop_thumbnails(folder.path, WalkMode::preview, rules));
    finish_preview(preview);
    return preview;
}

} // namespace lumivane
