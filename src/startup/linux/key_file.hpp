#pragma once
// Reading a desktop entry with GLib's key-file reader. GLib is opened on first use, not linked: the
// command line (`--version`, `invoke get_processes`) then pays nothing for it.
#include <expected>
#include <string>
#include <string_view>

#include "startup/autostart_entry.hpp"

namespace lumivane::autostart {

/// The keys of the [Desktop Entry] group of `bytes`, Name in the language the environment asks for
/// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG). An error text when GLib cannot be loaded, when the text is
/// not a valid key file, or when its first group is not [Desktop Entry].
std::expected<DesktopEntry, std::string> read_desktop_entry(std::string_view bytes);

} // namespace lumivane::autostart
