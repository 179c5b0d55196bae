#pragma once
// The texts of a process's details: its start as the user's clock shows it, and which fields could
// not be read.
#include <string>
#include <vector>

#include "platform/process_details.hpp"

namespace lumivane::monitor {

/// ISO 8601 local time with its offset, to the second: "2026-12-14T19:12:12+01:00" (UTC is "+00:00").
std::string iso8601_local(const platform::LocalTime& time);

/// The unreadable fields grouped by reason, in the order first met: "path, command line: access
/// denied (another user's process); start time: ...". Empty when every field was read.
std::string restricted_text(const std::vector<platform::Unreadable>& unreadable);

} // namespace lumivane::monitor
