#pragma once
// Which folders a cleanup may walk at all. A cleanup removes every old file below its folder, so a
// folder named by a careless or hostile variable (TEMP=., TEMP=/, TEMP=C:\, TEMP=%WINDIR%,
// TEMP=$HOME) must never be taken. The rule is pure: it compares path texts, written in either
// system's style, so that the same table of cases holds on every build. Callers apply it to the
// folder as named and to the folder with its links resolved.
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.hpp"

namespace lumivane {

using platform::PathStyle;

/// A folder that a cleanup may neither be nor contain, with its name for the user.
struct ProtectedFolder {
    std::string what; ///< "the user's profile folder", "APPDATA", ...
    std::string path; ///< as text (UTF-8)
};

/// An absolute path taken apart: the root ("/", "c:", "\\server\share", compared as written in the
/// style's case rule) and the components below it, with ".", ".." and empty components resolved
/// lexically. Nothing when the text is not an absolute path.
struct NormalPath {
    std::string root;
    std::vector<std::string> parts;
    friend bool operator==(const NormalPath&, const NormalPath&) = default;
};
std::optional<NormalPath> normalise_path(std::string_view path, PathStyle style);

/// Why `folder` may not be a cleanup folder ("is not an absolute path", "is the root of a drive or
/// file system", "is APPDATA", "contains the Windows folder", ...), or nothing when it may. A
/// protected folder whose own text is not an absolute path protects nothing.
std::optional<std::string> refuse_cleanup_folder(std::string_view folder,
                                                 std::span<const ProtectedFolder> protected_folders,
                                                 PathStyle style);

/// The folders no cleanup may be or contain on this system, as named by the environment and as the
/// system itself reports them: the user's profile or home folder, APPDATA, LOCALAPPDATA,
/// PROGRAMDATA and the Windows folder. Each is listed as named and, where it exists, with its links
/// resolved.
std::vector<ProtectedFolder> protected_folders();

/// The rule for a folder of this system about to be walked: applied to the folder as named and,
/// where it exists, with its links resolved, against `protected_list` (normally
/// `protected_folders()`).
std::optional<std::string> check_cleanup_folder(const std::filesystem::path& folder,
                                                std::span<const ProtectedFolder> protected_list);

} // namespace lumivane
