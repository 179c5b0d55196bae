#include "cleanup/deletion_walker.hpp"

#include <string>
#include <utility>

#include "cleanup/directory_stack.hpp"

namespace lumivane {

namespace {

// The file step once the entry's metadata has been read (or failed to be).
void remove_if_old(const platform::files::Directory& parent, std::string_view name,
                   const std::expected<platform::files::Metadata, platform::files::Error>& metadata, CleanupCounters& counters) {
    // Listed as a file but something else now (swapped for a link, or a mount point): left alone.
    if (metadata && metadata->kind != platform::files::EntryKind::file) {
        ++counters.skipped_entries;
        return;
    }
    if (!is_old_enough(metadata) || !parent.remove_file(name)) {
        ++counters.skipped_entries;
        return;
    }
    ++counters.deleted_files;
    // Data that another hard link still names stays on the disk.
    if (metadata && metadata->links <= 1) counters.freed_bytes += metadata->size;
}

// One entry of the top directory: a file is removed, a directory is entered (pushed), the rest is
// counted and left alone.
void visit(DirectoryStack& stack, const platform::files::Directory& dir, const platform::files::DirEntry& entry, CleanupCounters& counters) {
    switch (entry.kind) {
    case platform::files::EntryKind::file: delete_if_old(dir, entry.name, counters); return;
    case platform::files::EntryKind::link:    // never followed, never removed
    case platform::files::EntryKind::special: // sockets and pipes belong to running programs
        ++counters.skipped_entries;
        return;
    case platform::files::EntryKind::directory:
    case platform::files::EntryKind::unknown: break;
    }
    auto metadata = dir.stat_child(entry.name);
    if (!metadata) {
        // A directory that is gone left nothing behind; an entry of unknown kind could not be read.
        if (!(entry.kind == platform::files::EntryKind::directory && platform::files::is_not_found(metadata.error())))
            ++counters.skipped_entries;
        return;
    }
    switch (metadata->kind) {
    case platform::files::EntryKind::file: remove_if_old(dir, entry.name, metadata, counters); return;
    case platform::files::EntryKind::directory: break;
    default: ++counters.skipped_entries; return;
    }
    auto child = dir.open_child(entry.name, metadata->id);
    if (!child) {
        // Unreadable, or swapped since it was looked at: left in place and counted once.
        if (!platform::files::is_not_found(child.error())) ++counters.skipped_entries;
        return;
    }
    auto listing = child->list();
    if (!listing) {
        ++counters.skipped_entries;
        return;
    }
    stack.push(entry.name, std::move(*child), std::move(*listing));
}

// The top directory has been walked: remove it if it is old enough and empty now.
void finish_top(DirectoryStack& stack, CleanupCounters& counters) {
    DirectoryStack::Frame& top = stack.top();
    if (!top.dir) { // lost: could not be reached again, so it stays
        ++counters.skipped_entries;
        stack.pop();
        return;
    }
    const auto age = top.dir->stat(); // as it is now, after its contents were processed
    const platform::files::Directory* parent = stack.directory(stack.size() - 2);
    const std::string name = std::move(top.name);
    stack.pop(); // closed before removal, as some systems require
    if (parent == nullptr || !is_old_enough(age)) {
        ++counters.skipped_entries;
        return;
    }
    if (parent->remove_empty_dir(name)) {
        ++counters.deleted_dirs;
        return;
    }
    auto still = parent->stat_child(name);
    if (still || !platform::files::is_not_found(still.error())) ++counters.skipped_entries;
}

} // namespace

bool is_old_enough(const std::expected<platform::files::Metadata, platform::files::Error>& metadata,
                   std::chrono::system_clock::time_point now) {
    if (!metadata) return true;
    // Written this way round so that no time a file may claim can overflow the arithmetic.
    return metadata->modified <= now - kMinimumAge;
}

void delete_if_old(const platform::files::Directory& parent, std::string_view name, CleanupCounters& counters) {
    remove_if_old(parent, name, parent.stat_child(name), counters);
}

void clean_directory(const std::filesystem::path& path, CleanupCounters& counters) {
    auto start = platform::files::Directory::open(path);
    auto listing = start ? start->list() : std::unexpected(start.error());
    if (!listing) {
        ++counters.skipped_entries;
        return;
    }
    clean_listing(std::move(*start), std::move(*listing), counters);
}

void clean_listing(platform::files::Directory dir, std::vector<platform::files::DirEntry> listing, CleanupCounters& counters,
                   std::size_t max_open_dirs) {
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
            visit(stack, *current, entry, counters);
        } else if (stack.size() > 1) {
            finish_top(stack, counters);
        } else {
            return; // the starting directory itself is never removed
        }
    }
}

} // namespace lumivane
