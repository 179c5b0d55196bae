#pragma once
// The two cleanups on the Linux desktop. Temp: the user's own old files and then empty folders in
// $TMPDIR, /tmp and /var/tmp, never what a running program holds or what the session's services keep
// there. Thumbnails: the freedesktop cache, its `<md5>.png` files only. Folders shared with other
// programs and users are walked by owner and by what is in use, since Linux, unlike Windows, lets a
// file that a program has open be removed under it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cleanup/deletion_walker.hpp"
#include "cleanup/run_safe_cleanup.hpp"
#include "platform/open_files.hpp"
#include "records/records.hpp"

namespace lumivane {

/// The rules of a walk on Linux: only the user's own entries, never one a process holds (open,
/// mapped, its working folder, locked), never one with the sticky bit, and, in temp folders, never
/// the session's own sockets and folders there. Old enough means the newest of the access,
/// modification and change times is ten minutes old.
class LinuxRules final : public EntryRules {
public:
    /// `held` may be null (nothing is asked about processes); `temp_names` keeps the session's names;
    /// the age test stands `ahead` after the clock (only tests move it, see `TempRoots::ahead`).
    LinuxRules(std::optional<std::uint32_t> owner, const platform::HeldFiles* held, bool temp_names,
               std::chrono::seconds ahead = std::chrono::seconds{0})
        : m_owner(owner), m_held(held), m_temp_names(temp_names), m_ahead(ahead) {}

    std::optional<SkipReason> keep(std::string_view name,
                                   const platform::files::Metadata& metadata) const override;
    bool old_enough(const platform::files::Metadata& metadata,
                    std::chrono::system_clock::time_point now) const override;

private:
    std::optional<std::uint32_t> m_owner;
    const platform::HeldFiles* m_held;
    bool m_temp_names;
    std::chrono::seconds m_ahead;
};

/// Names the session and its services keep in a temp folder, at any depth: systemd's private
/// folders, the X, ICE and font socket folders, the X display locks and Kerberos ticket caches.
bool is_protected_temp_name(std::string_view name);

/// The folders the temp cleanup looks at. Only tests name other ones than this system's.
struct TempRoots {
    std::optional<std::filesystem::path> tmpdir; ///< the value of TMPDIR, when set
    std::optional<std::filesystem::path> home;   ///< never cleaned, nor any folder holding it
    std::vector<std::pair<std::string, std::filesystem::path>> shared; ///< label and folder
    /// How far after the clock the age test stands: zero, except in tests and benchmarks, which
    /// cannot make a file's change time old (nothing sets it back) and so look from later instead.
    std::chrono::seconds ahead{0};
    /// TMPDIR, HOME, /tmp and /var/tmp.
    static TempRoots of_this_system();
};

inline constexpr const char* kTmpdirLabel = "User Temp (TMPDIR)";

/// The folders to clean, each once (by identity): the shared folders that exist, then TMPDIR when it
/// names a folder of its own. A folder the cleanup folder rule refuses (the root, the home folder in
/// `home` or the environment, or one holding them, ...) is named in `warnings`.
std::vector<CleanupTarget> gather_linux_temp_targets(const TempRoots& roots,
                                                     std::vector<std::string>* warnings);

/// The temp cleanup on Linux, and what it would do now.
CleanupResult run_linux_safe_cleanup(const TempRoots& roots);
CleanupPreview preview_linux_safe_cleanup(const TempRoots& roots);

/// True for a thumbnail's file name: 32 lower-case hexadecimal digits and ".png".
bool is_freedesktop_thumbnail_name(std::string_view name);

/// Where the thumbnail caches are looked for. Only tests name other ones than this system's.
struct ThumbnailRoots {
    std::optional<std::filesystem::path> cache_home; ///< XDG_CACHE_HOME, when absolute
    std::optional<std::filesystem::path> home;
    std::chrono::seconds ahead{0}; ///< as `TempRoots::ahead`
    /// XDG_CACHE_HOME and HOME.
    static ThumbnailRoots of_this_system();
};

/// The cache folders that exist ($XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails, and the old
/// ~/.thumbnails), each once; or, when there is none, the record the cleanup answers with.
std::expected<std::vector<CleanupTarget>, CleanupResult> linux_thumbnail_folders(const ThumbnailRoots& roots);

/// Walks one cache folder: the thumbnails directly in normal, large, x-large, xx-large and in each
/// program's folder under fail. Nothing else is counted or touched, and no folder is removed.
CleanupCounters walk_freedesktop_thumbnails(const std::filesystem::path& folder, WalkMode mode,
                                            const EntryRules& rules);

/// The thumbnail cleanup on Linux, and what it would do now.
CleanupResult run_linux_thumbnail_cleanup(const ThumbnailRoots& roots);
CleanupPreview preview_linux_thumbnail_cleanup(const ThumbnailRoots& roots);

} // namespace lumivane
