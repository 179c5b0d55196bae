#pragma once
// File operations for the deletion walker, all relative to an open directory. Each operation names
// one entry of that directory and never follows a link in that last step, so an entry that is
// swapped for a link between the listing and its use is refused, not followed. Temporary folders
// are shared with other programs (and, in shared ones, other users) while we walk them.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/native_handle.hpp"

namespace lumivane::platform::files {

using Error = std::error_code;

/// What an entry is, as far as the cleanups are concerned.
enum class EntryKind : std::uint8_t {
    file,      ///< a regular file
    directory, ///< a directory
    link,      ///< a symbolic link, or a mount point (an entry on another device than its directory)
    special,   ///< a socket, pipe or device node
    unknown,   ///< the listing did not say; the entry's metadata tells
};

/// The identity of a file-system object: equal identities are the same object. The object's number
/// within its device or volume is 128 bits wide, as Windows gives it; POSIX inodes use the low half.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t inode_high = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

struct Metadata {
    EntryKind kind = EntryKind::unknown;
    FileId id;
    std::uint64_t size = 0;
    /// Bytes the file takes on the disk (fewer than `size` for a sparse or compressed file).
    std::uint64_t allocated = 0;
    /// Names the object has (hard links); while another one remains, removing this name frees nothing.
    std::uint64_t links = 1;
    /// Last-write time; times beyond what the clock can hold are clamped to its ends.
    std::chrono::system_clock::time_point modified;
    /// Last access and last change of the entry's status (names, owner, mode), where the system keeps
    /// them apart (POSIX); elsewhere left at the clock's epoch.
    std::chrono::system_clock::time_point accessed;
    std::chrono::system_clock::time_point status_changed;
    /// The owner's numeric user id where owners are numbers (POSIX); empty elsewhere.
    std::optional<std::uint32_t> owner;
    /// The sticky bit of a POSIX mode (on a shared folder: only owners may remove its entries).
    bool sticky = false;
};

struct DirEntry {
    std::string name; ///< the name's bytes as stored
    EntryKind kind = EntryKind::unknown;
};

/// True when the error says the entry is not there (any more).
bool is_not_found(const Error& error);

/// True when the error says the entry was not the object it was expected to be (swapped or
/// changed since it was looked at).
bool is_changed(const Error& error);

/// True when the error says the entry is in use or protected: access denied, not permitted, busy,
/// or on a read-only file system.
bool is_refused(const Error& error);

/// An open directory. Owns its handle; moves, never copies.
class Directory {
public:
    /// Opens the directory at `path`. Links on the way are followed: the caller named this place.
    static std::expected<Directory, Error> open(const std::filesystem::path& path);

    Directory(Directory&&) noexcept = default;
    Directory& operator=(Directory&&) noexcept = default;

    /// Opens the subdirectory `name` without following a link. Refused when the entry is a link,
    /// not a directory, on another device, or not the object `expected` (swapped since it was seen).
    std::expected<Directory, Error> open_child(std::string_view name, const FileId& expected) const;

    /// Opens the directory that holds this one; refused unless it is the object `expected`.
    std::expected<Directory, Error> open_parent(const FileId& expected) const;

    /// Every entry except "." and "..", in the order the file system gives them, each with the kind
    /// the listing itself reports.
    std::expected<std::vector<DirEntry>, Error> list() const;

    /// Metadata of the entry `name`, not following a link. An entry on another device than this
    /// directory reads as a link.
    std::expected<Metadata, Error> stat_child(std::string_view name) const;

    /// Metadata of this directory itself, as it is now.
    std::expected<Metadata, Error> stat() const;

    /// Removes the non-directory entry `name` (a link itself, never what it points to).
    std::expected<void, Error> remove_file(std::string_view name) const;

    /// Removes the file `name` only if the object actually removed passes `check`, which sees that
    /// object's metadata: a file saved under the name after the caller looked at it (by renaming a
    /// new file over it, say) is checked itself and kept. Linux takes the entry under a private name
    /// in this directory first and puts it back when the check fails; Windows checks the handle that
    /// gets the delete disposition. Answers the removed file's metadata; a failed check is an error
    /// for which `is_changed` holds.
    std::expected<Metadata, Error>
    remove_file_checked(std::string_view name, const std::function<bool(const Metadata&)>& check) const;

    /// Removes the entry `name` if it is an empty directory.
    std::expected<void, Error> remove_empty_dir(std::string_view name) const;

    /// Whether `remove_file` or `remove_empty_dir` would be allowed to remove the entry `name` now,
    /// by this directory's and the entry's permissions and flags (an immutable or append-only entry
    /// or directory refuses removal even to root), without removing anything. Whether a directory
    /// is empty is the caller's to know.
    std::expected<void, Error> check_removable(std::string_view name) const;

    const FileId& id() const { return m_id; }

private:
    Directory(UniqueHandle handle, FileId id) : m_handle(std::move(handle)), m_id(id) {}
    static std::expected<Directory, Error> adopt(UniqueHandle handle, const FileId* expected);

    UniqueHandle m_handle;
    FileId m_id;
};

/// The user id the removals are made with, where owners are numbers (POSIX); empty elsewhere.
std::optional<std::uint32_t> effective_owner();

/// Metadata of `path`, following links.
std::expected<Metadata, Error> stat_path(const std::filesystem::path& path);

/// The absolute path of the object `path` names, every link on the way resolved (as the system
/// itself reports it for an open handle on Windows).
std::expected<std::filesystem::path, Error> resolve_path(const std::filesystem::path& path);

} // namespace lumivane::platform::files
