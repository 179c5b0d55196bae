/*
 * Decides whether a folder may be cleaned by comparing normalised paths, component by component. A
 * path text is first split into a root and parts; the folder is refused when it has no parts, or
 * when its parts are the beginning of a protected folder's parts under the same root. That
 * comparison works on text alone, while the functions for the running system gather the protected
 * folders from the environment and resolve links. A folder below a protected one is allowed, as
 * temp folders usually lie inside the user's profile.
 */
#include "cleanup/cleanup_folder_rule.hpp"

#include <algorithm>
#include <utility>

#include "platform/environment.hpp"
#include "platform/file_ops.hpp"
#include "text/text.hpp"

namespace lumivane {

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case.
bool starts_with_no_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text::to_lower(text.substr(0, prefix.size())) == prefix;
}

// True for "C:" and "C:\x" but not for "C:x", which is relative to the current folder of that
// drive.
bool is_drive(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
           (text.size() == 2 || text[2] == '\\');
}

// Adds the components of `rest` to `parts`: empty ones and "." dropped, ".." taking one back (never
// above the root). Windows drops trailing dots and spaces of a component ("Windows." is
// "Windows") and ignores case.
void add_parts(std::vector<std::string>& parts, std::string_view rest, char separator, PathStyle style) {
    while (!rest.empty()) {
        // Without a further separator `find` gives npos, and the smaller value makes the rest of
        // the text the last component.
        const std::size_t end = std::min(rest.find(separator), rest.size());
        std::string_view part = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        // Tested before the trimming below, which would strip ".." to nothing and lose the step
        // up.
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        if (style == PathStyle::windows) {
            while (!part.empty() && (part.back() == '.' || part.back() == ' '))
                part.remove_suffix(1);
        }
        // Comes after the trimming, since a Windows component made only of dots or spaces is empty
        // by now.
        if (part.empty() || part == ".")
            continue;
        // Lower case is stored here, so later comparisons can be plain equality.
        parts.push_back(style == PathStyle::windows ? text::to_lower(part) : std::string(part));
    }
}

// The order of the cases matters: device prefixes also begin with two backslashes and would
// otherwise be read as a server name. Drives and volumes return at once; both spellings of a share
// go on to the code at the end.
std::optional<NormalPath> normalise_windows(std::string_view original) {
    std::string path(original);
    std::replace(path.begin(), path.end(), '/', '\\');
    std::string_view rest(path);
    NormalPath result;
    // "\\?\" and "\\.\" name a device or volume directly; "\\?\UNC\server\share" is a share.
    const bool device = rest.starts_with("\\\\?\\") || rest.starts_with("\\\\.\\");
    if (device)
        rest.remove_prefix(4);
    if (device && starts_with_no_case(rest, "unc\\")) {
        // What is left is "server\share\...", the same form the plain share case leaves.
        rest.remove_prefix(4);
    } else if (device && is_drive(rest)) {
        // Gives "\\?\C:\Temp" the root "c:", the same as "C:\Temp", so the longer spelling cannot
        // slip past the comparison.
        result.root = text::to_lower(rest.substr(0, 2));
        rest.remove_prefix(2);
        add_parts(result.parts, rest, '\\', PathStyle::windows);
        return result;
    } else if (device) {
        // A volume by its name (Volume{…}): that component is the root.
        const std::size_t end = std::min(rest.find('\\'), rest.size());
        if (end == 0)
            return std::nullopt;
        // Both device prefixes get this one root spelling, so "\\.\" and "\\?\" forms of a volume
        // compare equal.
        result.root = "\\\\?\\" + text::to_lower(rest.substr(0, end));
        add_parts(result.parts, rest.substr(end), '\\', PathStyle::windows);
        return result;
    } else if (is_drive(rest) && rest.size() > 2) {
        // With more than two characters, is_drive has already made sure that the third is a
        // backslash.
        result.root = text::to_lower(rest.substr(0, 2));
        add_parts(result.parts, rest.substr(2), '\\', PathStyle::windows);
        return result;
    } else if (rest.starts_with("\\\\")) {
        rest.remove_prefix(2);
    } else {
        return std::nullopt; // relative, "\x" on the current drive, or "C:x" on a drive's current folder
    }
    // A share: "\\server\share" is its root; a server alone is a root as well.
    std::vector<std::string> names;
    add_parts(names, rest, '\\', PathStyle::windows);
    if (names.empty())
        return std::nullopt;
    result.root = "\\\\" + names[0];
    if (names.size() > 1)
        result.root += "\\" + names[1];
    // "\\Srv\Data\Old" gives the names srv, data, old: the root is "\\srv\data" and the parts are
    // {old}. With a server alone there is one name, so the start is held to 1 and no parts remain.
    result.parts.assign(names.begin() + std::min<std::ptrdiff_t>(2, std::ssize(names)), names.end());
    return result;
}

} // namespace

std::optional<NormalPath> normalise_path(std::string_view path, PathStyle style) {
    if (style == PathStyle::windows)
        return normalise_windows(path);
    if (!path.starts_with('/'))
        return std::nullopt;
    NormalPath result{"/", {}};
    // Case is kept and a backslash is an ordinary character here. The leading slash yields an
    // empty component, which is dropped.
    add_parts(result.parts, path, '/', PathStyle::posix);
    return result;
}

std::optional<std::string> refuse_cleanup_folder(std::string_view folder,
                                                 std::span<const ProtectedFolder> protected_folders,
                                                 PathStyle style) {
    const auto target = normalise_path(folder, style);
    if (!target)
        return "is not an absolute path";
    // Needs no list, so "/" or "C:\" is refused even when nothing is protected.
    if (target->parts.empty())
        return "is the root of a drive or file system";
    for (const auto& guarded : protected_folders) {
        const auto kept = normalise_path(guarded.path, style);
        // Refuses only when every part of the target matches the start of the protected path. With
        // "C:\Users\me" protected, "C:\Users" is refused as containing it, while
        // "C:\Users\me\Temp" has more parts than the protected path and passes.
        if (!kept || kept->root != target->root || kept->parts.size() < target->parts.size() ||
            !std::equal(target->parts.begin(), target->parts.end(), kept->parts.begin()))
            continue;
        // The first match in the list decides the wording, so list order matters when several
        // folders match.
        return (kept->parts.size() == target->parts.size() ? "is " : "contains ") + guarded.what;
    }
    return std::nullopt;
}

std::vector<ProtectedFolder> protected_folders() {
    std::vector<std::pair<std::string, std::filesystem::path>> named;
    const bool windows = platform::host_path_style() == PathStyle::windows;
    const struct {
        const char* variable;
        const char* what;
    } variables[] = {
        {windows ? "USERPROFILE" : "HOME", windows ? "the user's profile folder" : "the user's home folder"},
        {"APPDATA", "APPDATA"},
        {"LOCALAPPDATA", "LOCALAPPDATA"},
        {"PROGRAMDATA", "PROGRAMDATA"},
        {"WINDIR", "the Windows folder"},
        {"SystemRoot", "the Windows folder"},
    };
    for (const auto& v : variables) {
        // Unset and empty variables add nothing to the list.
        if (auto value = platform::env::get(v.variable); value && !value->empty())
            named.emplace_back(v.what, platform::path_from_utf8(*value));
    }
    for (auto& folder : platform::system_folders())
        named.emplace_back(std::move(folder.what), std::move(folder.path));

    std::vector<ProtectedFolder> folders;
    for (const auto& [what, path] : named) {
        folders.push_back({what, platform::path_to_utf8(path)});
        // Both spellings are kept because a cleanup folder may be named through the link or by its
        // real place. When they are equal the repeat changes no answer.
        if (auto resolved = platform::files::resolve_path(path))
            folders.push_back({what, platform::path_to_utf8(*resolved)});
    }
    return folders;
}

std::optional<std::string> check_cleanup_folder(const std::filesystem::path& folder,
                                                std::span<const ProtectedFolder> protected_list) {
    const PathStyle style = platform::host_path_style();
    // The name is judged before any link is followed, so a relative path is refused whether or not
    // it exists.
    if (auto refused = refuse_cleanup_folder(platform::path_to_utf8(folder), protected_list, style))
        return refused;
    // Through a link, "." or ".." a harmless-looking name can lead anywhere.
    auto resolved = platform::files::resolve_path(folder);
    if (!resolved)
        return std::nullopt; // no such folder: the caller drops it as unusable
    const std::string text = platform::path_to_utf8(*resolved);
    // The text names the real place, as in "leads to /home/user, which is the user's home folder",
    // since the given name would not explain the refusal.
    if (auto refused = refuse_cleanup_folder(text, protected_list, style))
        return "leads to " + text + ", which " + *refused;
    return std::nullopt;
}

} // namespace lumivane
