#pragma once
// The deletion walker: the one place where the cleanups remove anything. Its rules: nothing younger
// than ten minutes (or dated in the future) is touched, links are never followed or removed, and a
// directory is removed only when it is empty and never the one the walk started in. Every failure
// is counted as a skipped entry; none reaches the caller.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_ops.hpp"
#include "records/records.hpp"

namespace lumivane {

/// Why an entry was left where it was.
enum class SkipReason {
    too_recent, ///< written less than ten minutes ago, or dated in the future
    in_use,     ///< in use or protected: the system refused to remove or read it
    link,       ///< a link or a mount point, never followed
    other,      ///< anything else: sockets and pipes, a folder that kept entries, an entry that changed
};

/// What a walk did, or in a preview would do. The caller sets them to zero and reads them
/// afterwards; the walker only adds.
struct CleanupCounters {
    std::uint64_t deleted_files = 0;
    std::uint64_t deleted_dirs = 0;
    std::uint64_t skipped_entries = 0; ///< too recent, not removable, unreadable, links
    std::uint64_t freed_bytes = 0;     ///< sizes of the removed files whose data no other hard link keeps;
                                       ///< directories add nothing
    SkipReasons skipped_because;
    friend bool operator==(const CleanupCounters&, const CleanupCounters&) = default;
};

/// Counts one skipped entry and its reason.
void skip(CleanupCounters& counters, SkipReason reason);

/// A walk either removes what the rules allow, or only counts what it would remove now and why it
/// would leave the rest, touching nothing. On a tree that does not change meanwhile both count the
/// same.
enum class WalkMode { remove, preview };

/// Entries younger than this are never touched.
inline constexpr std::chrono::seconds kMinimumAge{600};

/// The age test: true when the entry was last written at least `kMinimumAge` before `now`, false
/// when it is younger or dated after `now`. Metadata that could not be read counts as old enough,
/// so the removal is attempted and its failure counted by the caller's step.
bool is_old_enough(const std::expected<platform::files::Metadata, platform::files::Error>& metadata,
                   std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

/// Rules a cleanup adds to the walker's own: entries it must keep although the walker would remove
/// them, and the age test it goes by. Without them (a null pointer) the walker's own rules alone hold.
class EntryRules {
public:
    virtual ~EntryRules() = default;
    /// Why the file or directory `name`, whose metadata is `metadata`, must stay; nothing when the
    /// walker's own rules decide. A directory that must stay is not entered.
    virtual std::optional<SkipReason> keep(std::string_view name,
                                           const platform::files::Metadata& metadata) const = 0;
    /// The age test for an entry that may go; metadata that could not be read is never removed.
    virtual bool old_enough(const platform::files::Metadata& metadata,
                            std::chrono::system_clock::time_point now) const = 0;
};

/// The file step, for the entry `name` of `parent`: removed when it is a plain file old enough
/// (`deleted_files` + 1, its size to `freed_bytes` unless another hard link keeps the data), otherwise
/// `skipped_entries` + 1.
void delete_if_old(const platform::files::Directory& parent, std::string_view name, CleanupCounters& counters,
                   WalkMode mode = WalkMode::remove, const EntryRules* rules = nullptr);

/// Empties the directory at `path` as far as the rules allow, depth-first, children before their
/// directory; `path` itself is never removed. A listing that cannot be opened counts one skip.
void clean_directory(const std::filesystem::path& path, CleanupCounters& counters,
                     WalkMode mode = WalkMode::remove, const EntryRules* rules = nullptr);

/// Open directories a walk keeps below its start: deep enough for any ordinary tree without a
/// single reopen, far below any descriptor limit.
inline constexpr std::size_t kMaxOpenDirs = 64;

/// Walks `dir`, whose entries `listing` holds, as `clean_directory` does once it has listed its
/// directory. At most `max_open_dirs` descriptors (at least two) stay open below `dir`; deeper trees
/// are walked by closing directories and reopening them, checked, on the way back up.
void clean_listing(platform::files::Directory dir, std::vector<platform::files::DirEntry> listing,
                   CleanupCounters& counters, std::size_t max_open_dirs = kMaxOpenDirs,
                   WalkMode mode = WalkMode::remove, const EntryRules* rules = nullptr);

/// Tests only: `hook` runs in every removing walk between a file's checks and its removal, with the
/// file's directory and name, so that a test can change the file in that gap. Empty to stop.
void set_removal_gap_hook(std::function<void(const platform::files::Directory&, std::string_view)> hook);

} // namespace lumivane
