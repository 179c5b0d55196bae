#pragma once
// The startup items of a Linux desktop: the XDG autostart entries of the user
// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart) over those of the system (the
// autostart folder of each $XDG_CONFIG_DIRS entry, by default /etc/xdg/autostart). An entry is
// switched off by a file of the user's with Hidden=true and X-GNOME-Autostart-enabled=false, so a
// system entry never needs root. On Windows there are none.
#include <expected>
#include <string>
#include <vector>

#include "records/records.hpp"

namespace lumivane {

/// Every autostart entry in effect, one per file name (the user's file over the system's, earlier
/// system folders over later ones), sorted by the lower-case form of the name. An entry that cannot
/// be read or is not a valid desktop entry is listed with the state "unreadable" or "malformed" and
/// a note saying why. Never fails.
std::vector<StartupItem> get_autostart_items();

/// Switches the autostart entry with `request.id` on or off; an error text when that fails. Takes
/// the per-user switch lock for its whole run.
std::expected<StartupToggleResult, std::string>
set_autostart_item_enabled(const StartupToggleRequest& request);

} // namespace lumivane
