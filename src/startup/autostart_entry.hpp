#pragma once
// What an autostart desktop entry says, and what that means on this desktop: whether it is switched
// on, whether the session starts it here (OnlyShowIn, NotShowIn, TryExec) and whether its program
// exists. Also the item ids of autostart entries.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane::autostart {

/// The keys of the [Desktop Entry] group that decide whether and what an entry starts.
struct DesktopEntry {
    std::string name;                                     ///< Name in the user's language; may be empty
    std::optional<std::string> exec;                      ///< Exec, unescaped
    std::optional<std::string> try_exec;                  ///< TryExec, unescaped
    bool hidden = false;                                  ///< Hidden=true
    bool gnome_enabled = true;                            ///< X-GNOME-Autostart-enabled (true unless false)
    std::optional<std::vector<std::string>> only_show_in; ///< OnlyShowIn, when present
    std::optional<std::vector<std::string>> not_show_in;  ///< NotShowIn, when present
};

/// The state of an entry as the startup list shows it.
struct Verdict {
    bool enabled = false;         ///< switched on: neither Hidden=true nor X-GNOME-Autostart-enabled=false
    std::string state;            ///< "enabled", "disabled" or "inactive" (on, but not started here)
    std::string note;             ///< why it is disabled or inactive; empty when it is simply on
    bool program_missing = false; ///< TryExec or the program of Exec was not found
};

/// True when the program (a path, or a bare name looked up on the search path) exists and may be run.
using ProgramLookup = std::function<bool(std::string_view program)>;

/// The desktops of this session: $XDG_CURRENT_DESKTOP split at ":", empty parts left out.
std::vector<std::string> desktops_from(std::string_view current_desktop);

/// Hidden and X-GNOME-Autostart-enabled decide whether it is on; a switched-on entry is still not
/// started when OnlyShowIn names none of `desktops`, when NotShowIn names one of them, or when
/// TryExec names a program that is not there.
Verdict evaluate(const DesktopEntry& entry, const std::vector<std::string>& desktops,
                 const ProgramLookup& program_exists);

/// The program an Exec line starts: its first word, with the quoting of desktop entries taken off.
/// Nothing when the line holds no word.
std::optional<std::string> exec_program(std::string_view exec);

/// "autostart|" followed by the file name with every byte other than an ASCII letter, digit, ".",
/// "-" or "_" written as "%XX": unique for each file name and the same whatever the entry's state.
std::string item_id(std::string_view file_name);

/// The file name an id stands for: nothing unless it is an autostart id of a plain "*.desktop" name.
std::optional<std::string> file_name_of_id(std::string_view id);

inline constexpr std::string_view kIdPrefix = "autostart|";

} // namespace lumivane::autostart
