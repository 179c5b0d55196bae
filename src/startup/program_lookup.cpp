/*
 * Decides whether the program a startup command names can be found. program_exists expands the
 * variables, turns the result into candidate paths and tries each, with its possible extensions,
 * either directly or in the PATH folders until one is a regular file. Files and variables are
 * reached only through the ProgramLookupSystem passed in, so the same rules run on the host or on
 * a table. Where there is nothing to check, as with an empty command or a drive path on a system
 * without drives, the answer is true.
 */
#include "startup/program_lookup.hpp"

#include <filesystem>
#include <system_error>

#include "platform/environment.hpp"
#include "platform/paths.hpp"
#include "text/text.hpp"

namespace lumivane {

namespace {

// Bounds the work for a long unquoted command, as each candidate may be tried with several
// extensions in every PATH folder.
constexpr std::size_t kMaxCandidates = 64;
constexpr std::string_view kDefaultPathExt = ".COM;.EXE;.BAT;.CMD";

bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// "C:app.exe" counts as having a folder part although it has no separator, so it is not searched
// through PATH.
bool has_folder_part(std::string_view name) {
    return name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
}

// Needs a separator after the colon: "C:\app.exe" and "C:/app.exe" match, "C:app.exe" does not. A
// UNC path matches only with two backslashes.
bool names_a_windows_drive(std::string_view path) {
    const bool drive = path.size() >= 3 &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
                       path[1] == ':' && is_separator(path[2]);
    return drive || path.starts_with("\\\\");
}

// Looks for a dot only after the last separator or colon, so "C:\app.d\tool" has no extension. A
// trailing dot, as in "tool.", counts as one.
bool has_extension(std::string_view name) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (is_separator(name[i]) || name[i] == ':')
            start = i + 1;
    return name.find('.', start) != std::string_view::npos;
}

// Parts that are empty after trimming and unquoting are dropped; candidate_exists relies on this
// when it calls back() on a folder. When no separator is left, `end` becomes the list's size, and
// begin = end + 1 then ends the loop.
std::vector<std::string> split_list(std::string_view list, char separator) {
    std::vector<std::string> parts;
    for (std::size_t begin = 0; begin <= list.size();) {
        auto end = list.find(separator, begin);
        if (end == std::string_view::npos)
            end = list.size();
        auto part = text::trim_white_space(list.substr(begin, end - begin));
        // A PATH entry may be quoted as a whole, as Windows allows.
        if (part.size() >= 2 && part.front() == '"' && part.back() == '"')
            part = part.substr(1, part.size() - 2);
        if (!part.empty())
            parts.emplace_back(part);
        begin = end + 1;
    }
    return parts;
}

// The name, then the name with each PATHEXT extension when it has none of its own.
std::vector<std::string> with_extensions(const std::string& name, const ProgramLookupSystem& system) {
    std::vector<std::string> names{name};
    if (has_extension(name))
        return names;
    // PATHEXT is split at ";" whatever the system's list separator is. Unset or empty, it falls
    // back to the default, so "tool" is tried as tool, tool.COM, tool.EXE, tool.BAT and tool.CMD.
    auto extensions = system.variable("PATHEXT");
    for (const auto& extension :
         split_list(extensions && !extensions->empty() ? *extensions : std::string(kDefaultPathExt), ';'))
        names.push_back(name + extension);
    return names;
}

bool candidate_exists(const std::string& candidate, const ProgramLookupSystem& system) {
    const auto names = with_extensions(candidate, system);
    if (has_folder_part(candidate)) {
        for (const auto& name : names)
            if (system.is_file(name))
                return true;
        return false;
    }
    auto path = system.variable("PATH");
    if (!path)
        return false;
    for (auto folder : split_list(*path, system.list_separator)) {
        // Avoids a doubled separator for a folder such as "C:\" that already ends in one.
        if (!is_separator(folder.back()))
            folder.push_back(system.folder_separator);
        for (const auto& name : names)
            if (system.is_file(folder + name))
                return true;
    }
    return false;
}

} // namespace

// Scans left to right and does not expand the inserted values again. With X unset and PATH set to
// "P", "%X%PATH%" first copies "%X", then reads the second "%" as the start of %PATH% and ends as
// "%XP".
std::string expand_variables(std::string_view text, const ProgramLookupSystem& system) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto open = text.find('%', pos);
        if (open == std::string_view::npos)
            break;
        const auto close = text.find('%', open + 1);
        if (close == std::string_view::npos)
            break;
        out.append(text.substr(pos, open - pos));
        const auto name = text.substr(open + 1, close - open - 1);
        auto value = name.empty() ? std::nullopt : system.variable(name);
        if (value) {
            out += *value;
            pos = close + 1;
        } else {
            // Not a variable: the first "%" stays, and the second may open one.
            out.append(text.substr(open, close - open));
            pos = close;
        }
    }
    // Copies what follows the last pair, including a "%" that has no partner.
    out.append(text.substr(std::min(pos, text.size())));
    return out;
}

std::vector<std::string> program_candidates(std::string_view command) {
    std::size_t start = 0;
    while (start < command.size() && (command[start] == ' ' || command[start] == '\t'))
        ++start;
    command = command.substr(start);
    if (command.empty())
        return {};
    if (command.front() == '"') {
        const auto close = command.find('"', 1);
        // Drops both quotes: for "ab" in quotes the closing one is at 3, so two characters are
        // taken from 1. Without a closing quote the whole rest is the path.
        const auto token = command.substr(1, close == std::string_view::npos ? close : close - 1);
        if (token.empty())
            return {};
        return {std::string(token)};
    }
    std::vector<std::string> candidates;
    // A prefix ends only where a blank follows a non-blank, so a run of blanks gives one
    // candidate: "a  b" yields "a" and "a  b". Trailing blanks add none.
    for (std::size_t i = 1; i <= command.size() && candidates.size() < kMaxCandidates; ++i) {
        const bool ends = i == command.size() || command[i] == ' ' || command[i] == '\t';
        if (ends && command[i - 1] != ' ' && command[i - 1] != '\t')
            candidates.emplace_back(command.substr(0, i));
    }
    return candidates;
}

bool program_exists(std::string_view command, const ProgramLookupSystem& system) {
    const auto candidates = program_candidates(expand_variables(command, system));
    if (candidates.empty())
        return true;
    // Checking the first candidate is enough, since all of them are prefixes of the same command
    // and begin alike.
    if (system.drive_paths_unknown && names_a_windows_drive(candidates.front()))
        return true;
    for (const auto& candidate : candidates)
        if (candidate_exists(candidate, system))
            return true;
    return false;
}

const ProgramLookupSystem& host_program_lookup() {
    static const bool windows = platform::host_path_style() == platform::PathStyle::windows;
    // The fields are filled by position, so their order must match ProgramLookupSystem.
    static const ProgramLookupSystem system{
        [](const std::string& path) {
            // With an error code, a path that cannot be examined counts as no file instead of
            // throwing.
            std::error_code error;
            return std::filesystem::is_regular_file(platform::path_from_utf8(path), error);
        },
        [](std::string_view name) -> std::optional<std::string> {
            auto value = platform::env::get(name);
            if (!value)
                return std::nullopt;
            return std::move(*value);
        },
        windows ? ';' : ':',
        windows ? '\\' : '/',
        !windows,
    };
    return system;
}

} // namespace lumivane
