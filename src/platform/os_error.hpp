#pragma once
// Operating-system errors as the user reads them.
#include <string>
#include <system_error>

namespace lumivane::platform {

/// "<system message> (os error <code>)", the message in the system's own words as UTF-8.
std::string os_error_text(const std::error_code& error);

/// The calling thread's last OS error (errno, or GetLastError on Windows), in the system category.
std::error_code last_os_error();

} // namespace lumivane::platform
