#pragma once
// The one conversion between text (UTF-8) and the host's paths. Every path built from text goes
// through here: std::filesystem::path(std::string) reads the ANSI code page on Windows.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::platform {

/// The path that the UTF-8 text names.
std::filesystem::path path_from_utf8(std::string_view utf8);

/// A path as text for the user: UTF-8, with whatever the host's path holds that is not valid
/// Unicode (stray bytes, unpaired surrogates) replaced by U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

/// How a path text is read: POSIX ("/" only, case matters) or Windows (drive letters, UNC shares,
/// both separators, case ignored, trailing dots and spaces of a component dropped).
enum class PathStyle { posix, windows };

/// The style of this system's paths.
PathStyle host_path_style();

/// A folder of the user or the system, with its name for the user.
struct NamedFolder {
    std::string what; ///< "the user's home folder", "the Windows folder", ...
    std::filesystem::path path;
};

/// The user's own folders and the system's, as the system itself reports them (not as the
/// environment names them): the home or profile folder, and on Windows the application-data
/// folders and the Windows folder. Those that cannot be read are left out.
std::vector<NamedFolder> system_folders();

} // namespace lumivane::platform
