#pragma once
// Reading Windows shell links (.lnk files) on any system: what a Startup-folder shortcut starts.
// The format is the documented binary shell-link layout: a fixed header, an optional item-id list
// (skipped), an optional link-info block with the target's local or network path, optional counted
// strings (description, relative path, working folder, arguments, icon) and extra-data blocks, of
// which the environment-variable block (a target written with %VARIABLES%) is read. Every length in
// the file is checked against the bytes there are; a damaged file gives nothing, never a read past
// its end.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

/// What a shortcut says, as UTF-8 text (16-bit strings converted, unpaired surrogates and stray
/// 8-bit bytes replaced by U+FFFD; 8-bit strings are read as Windows-1252's ASCII and Latin-1 range).
struct ShellLink {
    std::string target;        ///< local or network path of the target; may hold %VARIABLES%; may be empty
    std::string arguments;     ///< the command-line arguments
    std::string working_dir;   ///< the folder the target starts in
    std::string relative_path; ///< the target relative to the shortcut's own folder
    std::string description;   ///< the shortcut's comment
    std::string icon_location;
};

/// Shortcuts larger than this are not read: a real one is a few kilobytes.
inline constexpr std::size_t kMaxShellLinkSize = 1 << 20;

/// The shortcut in `bytes`, or nothing when they are not a shell link or are cut short or damaged.
std::optional<ShellLink> parse_shell_link(std::string_view bytes);

/// The shortcut in the file at `path` (at most `kMaxShellLinkSize` bytes read).
std::optional<ShellLink> read_shell_link(const std::filesystem::path& path);

/// What the shortcut starts as one command line: the target (in quotation marks when it holds a
/// space) followed by the arguments; the relative path stands in for a missing target. Empty when
/// the shortcut names neither.
std::string shell_link_command(const ShellLink& link);

} // namespace lumivane
