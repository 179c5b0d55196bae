#include "cleanup/deletion_walker.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "cleanup/directory_stack.hpp"

namespace lumivane {

namespace {

SkipReason reason_of(const platform::files::Error& error) {
    return platform::files::is_refused(error) ? SkipReason::in_use : SkipReason::other;
}

SkipReason reason_of_kind(platform::files::EntryKind kind) {
    return kind == platform::files::EntryKind::link ? SkipReason::link : SkipReason::other;
}

std::function<void(const platform::files::Directory&, std::string_view)> g_removal_gap_hook;

void count_removed(CleanupCounters& counters,
                   const std::expected<platform::files::Metadata, platform::files::Error>& metadata) {
    ++counters.deleted_files;
    // Data that another hard link still names stays on the disk; a sparse or compressed file frees
    // only what it takes there.
    if (metadata && metadata->links <= 1)
        counters.freed_bytes += std::min(metadata->size, metadata->allocated);
}

// The age test, by the cleanup's rules when it has any. Under rules, what could not be read stays.
bool old_enough(const std::expected<platform::files::Metadata, platform::files::Error>& metadata,
                const EntryRules* rules) {
    if (rules == nullptr)
        return is_old_enough(metadata);
    return metadata && rules->old_enough(*metadata, std::chrono::system_clock::now());
}

// The file step once the entry's metadata has been read (or failed to be). True when the file was
// (or in a preview would be) removed.
bool remove_if_old(const platform::files::Directory& parent, std::string_view name,
                   const std::expected<platform::files::Metadata, platform::files::Error>& metadata,
                   CleanupCounters& counters, WalkMode mode, const EntryRules* rules) {
    // Listed as a file but something else now (swapped for a link, or a mount point): left alone.
    if (metadata && metadata->kind != platform::files::EntryKind::file) {
        skip(counters, reason_of_kind(metadata->kind));
        return false;
    }
    if (rules != nullptr) {
        // A cleanup with rules of its own removes only what it could look at and allow.
        if (!metadata) {
            skip(counters, reason_of(metadata.error()));
            return false;
        }
        if (auto reason = rules->keep(name, *metadata)) {
            skip(counters, *reason);
            return false;
        }
    }
    if (!old_enough(metadata, rules)) {
        skip(counters, SkipReason::too_recent);
        return false;
    }
    if (mode == WalkMode::preview) {
        auto allowed = parent.check_removable(name);
        if (!allowed) {
            skip(counters, reason_of(allowed.error()));
            return false;
        }
        count_removed(counters, metadata);
        return true;
    }
    if (g_removal_gap_hook)
        g_removal_gap_hook(parent, name);
    // Only what was checked goes: the file removed must be the one looked at, unchanged, and still
    // old enough.
    auto removed = parent.remove_file_checked(name, [&](const platform::files::Metadata& taken) {
        if (rules == nullptr)
            return (!metadata || (taken.id == metadata->id && taken.modified == metadata->modified)) &&
                   is_old_enough(taken);
        // Taking the file under another name made its change time new, so under rules that go by
        // it the file must be as it was checked: not written, read or given away since, and still
        // allowed (the rules' own view of what programs hold is the one from before the walk).
        return taken.id == metadata->id && taken.modified == metadata->modified &&
               taken.accessed == metadata->accessed && taken.owner == metadata->owner &&
               !rules->keep(name, taken);
    });
    if (!removed) {
        skip(counters,
             platform::files::is_changed(removed.error()) ? SkipReason::other : reason_of(removed.error()));
        return false;
    }
    count_removed(counters, *removed);
    return true;
}

// One entry of the top directory: a file is removed, a directory is entered (pushed), the rest is
// counted and left alone.
void visit(DirectoryStack& stack, const platform::files::Directory& dir,
           const platform::files::DirEntry& entry, CleanupCounters& counters, WalkMode mode,
           const EntryRules* rules) {
    switch (entry.kind) {
    case platform::files::EntryKind::file:
        if (remove_if_old(dir, entry.name, dir.stat_child(entry.name), counters, mode, rules))
            stack.top().changed = true;
        return;
    case platform::files::EntryKind::link: // never followed, never removed
        skip(counters, SkipReason::link);
        return;
    case platform::files::EntryKind::special: // sockets and pipes belong to running programs
        skip(counters, SkipReason::other);
        return;
    case platform::files::EntryKind::directory:
    case platform::files::EntryKind::unknown:
        break;
    }
    auto metadata = dir.stat_child(entry.name);
    if (!metadata) {
        // A directory that is gone left nothing behind; an entry of unknown kind could not be read.
        if (!(entry.kind == platform::files::EntryKind::directory &&
              platform::files::is_not_found(metadata.error())))
            skip(counters, reason_of(metadata.error()));
        return;
    }
    switch (metadata->kind) {
    case platform::files::EntryKind::file:
        if (remove_if_old(dir, entry.name, metadata, counters, mode, rules))
            stack.top().changed = true;
        return;
    case platform::files::EntryKind::directory:
        break;
    default:
        skip(counters, reason_of_kind(metadata->kind));
        return;
    }
    if (rules != nullptr) {
        if (auto reason = rules->keep(entry.name, *metadata)) {
            skip(counters, *reason); // kept whole: not entered
            return;
        }
    }
    auto child = dir.open_child(entry.name, metadata->id);
    if (!child) {
        // Unreadable, or swapped since it was looked at: left in place and counted once.
        if (!platform::files::is_not_found(child.error()))
            skip(counters, reason_of(child.error()));
        return;
    }
    auto listing = child->list();
    if (!listing) {
        skip(counters, reason_of(listing.error()));
        return;
    }
    stack.push(entry.name, std::move(*child), std::move(*listing));
}

// The top directory has been walked: remove it if it is old enough and empty now. A removal inside
// a directory writes it, so a directory that lost an entry is too recent to go in this walk. A
// preview cannot read that time from the directory, so it goes by "changed"; and it takes an entry
// it kept for a directory that is not empty.
void finish_top(DirectoryStack& stack, CleanupCounters& counters, WalkMode mode, const EntryRules* rules) {
    DirectoryStack::Frame& top = stack.top();
    if (!top.dir) { // lost: could not be reached again, so it stays
        skip(counters, SkipReason::other);
        stack.pop();
        return;
    }
    const auto age = top.dir->stat(); // as it is now, after its contents were processed
    const bool fresh = mode == WalkMode::preview && top.changed;
    const bool holds_entries = !top.entries.empty();
    const platform::files::Directory* parent = stack.directory(stack.size() - 2);
    const std::string name = std::move(top.name);
    stack.pop(); // closed before removal, as some systems require
    if (parent == nullptr) {
        skip(counters, SkipReason::other);
        return;
    }
    if (fresh || !old_enough(age, rules)) {
        skip(counters, SkipReason::too_recent);
        return;
    }
    if (mode == WalkMode::preview) {
        auto allowed = parent->check_removable(name);
        if (!allowed) {
            skip(counters, reason_of(allowed.error()));
        } else if (holds_entries) {
            skip(counters, SkipReason::other);
        } else {
            ++counters.deleted_dirs;
            stack.top().changed = true;
        }
        return;
    }
    auto removed = parent->remove_empty_dir(name);
    if (removed) {
        ++counters.deleted_dirs;
        stack.top().changed = true;
        return;
    }
    auto still = parent->stat_child(name);
    if (still || !platform::files::is_not_found(still.error()))
        skip(counters, reason_of(removed.error()));
}

} // namespace

void set_removal_gap_hook(std::function<void(const platform::files::Directory&, std::string_view)> hook) {
    g_removal_gap_hook = std::move(hook);
}

void skip(CleanupCounters& counters, SkipReason reason) {
    ++counters.skipped_entries;
    switch (reason) {
    case SkipReason::too_recent:
        ++counters.skipped_because.too_recent;
        return;
    case SkipReason::in_use:
        ++counters.skipped_because.in_use;
        return;
    case SkipReason::link:
        ++counters.skipped_because.link;
        return;
    case SkipReason::other:
        ++counters.skipped_because.other;
        return;
    }
}

bool is_old_enough(const std::expected<platform::files::Metadata, platform::files::Error>& metadata,
                   std::chrono::system_clock::time_point now) {
    if (!metadata)
        return true;
    // Written this way round so that no time a file may claim can overflow the arithmetic.
    return metadata->modified <= now - kMinimumAge;
}

void delete_if_old(const platform::files::Directory& parent, std::string_view name, CleanupCounters& counters,
                   WalkMode mode, const EntryRules* rules) {
    remove_if_old(parent, name, parent.stat_child(name), counters, mode, rules);
}

void clean_directory(const std::filesystem::path& path, CleanupCounters& counters, WalkMode mode,
                     const EntryRules* rules) {
    auto start = platform::files::Directory::open(path);
    auto listing = start ? start->list() : std::unexpected(start.error());
    if (!listing) {
        skip(counters, reason_of(listing.error()));
        return;
    }
    clean_listing(std::move(*start), std::move(*listing), counters, kMaxOpenDirs, mode, rules);
}

void clean_listing(platform::files::Directory dir, std::vector<platform::files::DirEntry> listing,
                   CleanupCounters& counters, std::size_t max_open_dirs, WalkMode mode,
                   const EntryRules* rules) {
    // An explicit stack rather than recursion: a hostile tree may be any number of levels deep.
    DirectoryStack stack(std::move(dir), std::move(listing), max_open_dirs);
    while (true) {
        DirectoryStack::Frame& top = stack.top();
        // The top may have been closed while the walk was deeper; reopening it can lose it, which
        // drops its remaining entries.
        const platform::files::Directory* current =
            top.next < top.entries.size() ? stack.directory(stack.size() - 1) : nullptr;
        if (current != nullptr) {
            const platform::files::DirEntry entry = std::move(top.entries[top.next++]);
            visit(stack, *current, entry, counters, mode, rules);
        } else if (stack.size() > 1) {
            finish_top(stack, counters, mode, rules);
        } else {
            return; // the starting directory itself is never removed
        }
    }
}

} // namespace lumivane
