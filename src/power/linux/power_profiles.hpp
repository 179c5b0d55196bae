#pragma once
// The performance mode on the Linux desktop: power-profiles-daemon's active profile on the system
// bus (DBUS_SYSTEM_BUS_ADDRESS moves it). The daemon's newer name, org.freedesktop.UPower.PowerProfiles
// (0.20 and later, tuned-ppd), is asked first, then net.hadess.PowerProfiles (0.12 and earlier).
// performance is "performance", balanced "balanced", quiet "power-saver".
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "records/records.hpp"

namespace lumivane::power_profiles {

/// What a D-Bus call answered when it failed: the error's name and text, or only an errno when the
/// bus itself could not be reached or spoken to.
struct BusFailure {
    std::string name;
    std::string message;
    int error_number = 0;
};

/// The daemon's state as read from the bus.
struct DaemonState {
    std::string active;
    std::vector<std::string> profiles;
    std::string degraded;
};

/// The profile name of a mode word, and the mode word of a profile name ("unknown" for any other).
std::string_view profile_of(std::string_view mode);
std::string_view mode_of(std::string_view profile);

/// Whether a failure means that there is no daemon to ask (no owner of the name, or no system bus).
bool means_no_daemon(const BusFailure& failure);

/// A failure as the user reads it.
std::string failure_text(const BusFailure& failure);

/// The record for a daemon's state: its mode, its profile as the raw scheme, the modes it offers.
PerformanceModeInfo info_from(const DaemonState& state);

/// The record when there is no daemon: mode unknown, every mode unavailable, saying why.
PerformanceModeInfo info_without_daemon(const BusFailure& failure);

/// Reads the active profile. No daemon is no failure: the record then says no mode is available.
std::expected<PerformanceModeInfo, std::string> get_mode();

/// Activates the profile of `mode` when the daemon offers it, and returns what the daemon then reports.
std::expected<PerformanceModeInfo, std::string> set_mode(std::string_view mode);

} // namespace lumivane::power_profiles
