#pragma once
// Whether the program a startup command starts exists, found the way Windows' CreateProcess finds
// it: %VARIABLES% expanded; the first token is the quoted path, or for an unquoted command with
// spaces any prefix ending before a space that names a file ("C:\Program Files\App Dir\app.exe -x"
// tries "C:\Program", "C:\Program Files\App", "C:\Program Files\App Dir\app.exe", ...); a name
// without an extension also with each PATHEXT extension; a bare name (no folder part) searched
// through PATH.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

/// What the lookup asks of the system; tests give a table of their own.
struct ProgramLookupSystem {
    std::function<bool(const std::string&)> is_file; ///< the path names a regular file (links followed)
    std::function<std::optional<std::string>(std::string_view)> variable; ///< an environment variable
    char list_separator = ';';                                            ///< between PATH's folders
    char folder_separator = '\\'; ///< put between a PATH folder and the name
    /// A drive-letter or UNC path ("C:\\app.exe", "\\\\server\\share\\app.exe") names nothing this
    /// system can look at (the Windows layout on Linux): such a program is not reported missing.
    bool drive_paths_unknown = false;
};

/// `text` with every %NAME% of a set variable replaced by its value; an unset one stays as written.
std::string expand_variables(std::string_view text, const ProgramLookupSystem& system);

/// The paths the first token of `command` (already expanded) may stand for, in the order they are
/// tried: the quoted path alone, or each prefix of an unquoted command that ends before a space or
/// tab, shortest first (at most 64).
std::vector<std::string> program_candidates(std::string_view command);

/// True when a program of `command` is found; an empty command counts as found (nothing to look for).
bool program_exists(std::string_view command, const ProgramLookupSystem& system);

/// This system's files and environment, with Windows' separators on the Windows build and Linux's
/// otherwise (the Windows layout on Linux names Linux paths).
const ProgramLookupSystem& host_program_lookup();

} // namespace lumivane
