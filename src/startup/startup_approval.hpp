#pragma once
// Windows' own startup setting (Settings > Apps > Startup, Task Manager's Startup tab). Explorer
// keeps it under ...\Explorer\StartupApproved: one REG_BINARY value per Run entry or Startup-folder
// file, named like it, of 12 bytes: a flags word and the time the entry was switched off. Windows
// writes 02 (or 06) as the first byte for on and 03 (or 07) for off: an odd first byte means off.
// An entry without a value there is on. LumiVane only reads these values.
#include <set>
#include <string>
#include <string_view>

#include "platform/registry.hpp"

namespace lumivane {

/// The note shown with an entry that Windows' own setting keeps off.
inline constexpr std::string_view kOffInWindowsNote =
    "Windows' own startup setting keeps this entry off. Change it in Settings > Apps > Startup or on "
    "the Startup tab of Task Manager.";

/// True when `value` is a setting that says off: binary data whose first byte is odd. Anything else
/// (another type, no data, not hexadecimal) says nothing.
bool approval_says_off(const platform::RegistryValue& value);

/// The lower-case names of the values of `key` that say off; none when the key cannot be read.
std::set<std::string> approval_off_names(platform::Registry& registry, std::string_view key);

} // namespace lumivane
