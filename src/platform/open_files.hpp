#pragma once
// The files that running programs hold: open descriptors, memory maps, working and root folders, and
// the locks the kernel lists. On Linux removing such a file succeeds and breaks the program holding
// it, where Windows refuses the removal itself, so a cleanup there asks first.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <unordered_set>

#include "platform/file_ops.hpp"

namespace lumivane::platform {

struct FileIdHash {
    std::size_t operator()(const files::FileId& id) const noexcept {
        std::uint64_t h = id.device * 0x9E3779B97F4A7C15ull;
        h ^= id.inode + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
        h ^= id.inode_high + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h);
    }
};

/// What the programs we can see hold, gathered once for a whole cleanup.
struct HeldFiles {
    /// Objects open in a descriptor, mapped, or a working or root folder of a process.
    std::unordered_set<files::FileId, FileIdHash> open;
    /// Objects with a lock on them (flock, POSIX, open-file-description locks, leases), whoever holds it.
    std::unordered_set<files::FileId, FileIdHash> locked;
    /// Inode numbers of mapped files, whatever device the map names: some file systems (btrfs
    /// subvolumes, overlays) show maps under another device number than the file's own, so a
    /// mapped number matches on any device. This can only keep more, never remove more.
    std::unordered_set<std::uint64_t> mapped_inodes;
    /// Processes whose descriptors could not be read (other users', when we are not root).
    std::size_t unreadable_processes = 0;

    bool is_open(const files::FileId& id) const {
        return open.contains(id) || mapped_inodes.contains(id.inode);
    }
    bool is_locked(const files::FileId& id) const { return locked.contains(id); }
};

/// Reads every process under `proc_root` (the system's /proc unless a test names a copy).
HeldFiles scan_held_files(const std::filesystem::path& proc_root = "/proc");

} // namespace lumivane::platform
