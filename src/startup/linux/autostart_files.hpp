#pragma once
// The autostart folders of this session and careful access to the files in them: a link, a FIFO, a
// device or an overlong file is never read, and a file is only ever replaced by renaming a finished
// copy over it.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::autostart {

/// Desktop entries are a few kilobytes; anything past this is not one and is not read.
inline constexpr std::size_t kMaxEntryBytes = 1024 * 1024;

struct AutostartFolder {
    std::filesystem::path path;
    bool user = false; ///< the user's own folder; else one of the system's
};

/// The user's folder ($XDG_CONFIG_HOME/autostart, else $HOME/.config/autostart) when either is set,
/// then the autostart folder of each absolute $XDG_CONFIG_DIRS entry (/etc/xdg when unset or empty),
/// earlier before later.
std::vector<AutostartFolder> autostart_folders();

/// The "*.desktop" names in a folder, sorted; none when it cannot be listed.
std::vector<std::string> desktop_file_names(const std::filesystem::path& folder);

/// One file as read: its bytes, or why it was not read.
struct FileRead {
    enum class Kind { read, missing, folder, refused, unreadable };
    Kind kind = Kind::missing;
    std::string bytes;   ///< when read
    std::string problem; ///< when refused or unreadable: a sentence for the user
    mode_t mode = 0;     ///< permission bits, when read
};

/// Reads `path` without following a link and without blocking on a FIFO; a file that is not a
/// regular file or is larger than kMaxEntryBytes is refused.
FileRead read_entry_file(const std::filesystem::path& path);

/// True when `program` (a path, or a name looked up on $PATH) is a regular file we may run.
bool program_exists(std::string_view program);

/// Writes `bytes` to a new file beside `path` and renames it into place. With `expected_old`, the
/// file at `path` must still hold exactly those bytes (it replaces them, keeping `mode`); without
/// it, no file may stand at `path` yet.
std::expected<void, std::string> write_entry_file(const std::filesystem::path& path, std::string_view bytes,
                                                  const std::optional<std::string>& expected_old,
                                                  mode_t mode);

/// Removes the file at `path` when it still holds exactly `expected`.
std::expected<void, std::string> remove_entry_file(const std::filesystem::path& path,
                                                   std::string_view expected);

} // namespace lumivane::autostart
