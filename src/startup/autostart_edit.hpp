#pragma once
// Switching an autostart desktop entry off or on by editing only its two switch keys, Hidden and
// X-GNOME-Autostart-enabled, in the [Desktop Entry] group. Every other byte of the file (lines,
// comments, translations, their order, spacing, line endings, a missing final newline) stays as it
// is: a key-file writer would normalise all of that, so the edit works on lines.
#include <optional>
#include <string>
#include <string_view>

namespace lumivane::autostart {

inline constexpr std::string_view kHiddenKey = "Hidden";
inline constexpr std::string_view kGnomeEnabledKey = "X-GNOME-Autostart-enabled";

/// The text switched off: both keys given their "off" value where they stand (every occurrence in
/// the group), and the missing ones added as `Hidden=true` then `X-GNOME-Autostart-enabled=false`
/// after the group's last entry line. Nothing when the text has no [Desktop Entry] group.
std::optional<std::string> switched_off(std::string_view text);

/// How `switched_on` treats the lines that `switched_off` may have added.
enum class OnEdit {
    remove_added, ///< the group's trailing Hidden=true / X-GNOME-Autostart-enabled=false go
    in_place,     ///< every occurrence is set, nothing removed: for a file we never edited
};

/// The text switched on: with `remove_added`, the trailing lines that `switched_off` adds are taken
/// away again; every other occurrence of the two keys is given its "on" value (Hidden=false,
/// X-GNOME-Autostart-enabled=true). So switching an enabled entry off and on again gives back its
/// bytes. Nothing when the text has no [Desktop Entry] group.
std::optional<std::string> switched_on(std::string_view text, OnEdit how = OnEdit::remove_added);

/// True when the [Desktop Entry] group holds no entry line at all (only its header, comments and
/// blank lines), as is left of a stub that did nothing but hide an entry.
bool has_no_entry_lines(std::string_view text);

} // namespace lumivane::autostart
