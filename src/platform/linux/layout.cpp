/*
 * Picks the layout from an environment variable, read afresh on each call.
 */
#include "platform/layout.hpp"

#include <cstdlib>
#include <string_view>

namespace lumivane::platform {

Layout layout() {
    const char* value = std::getenv(kLayoutVariable);
    // Null is tested first, since string_view cannot be built from it.
    return value != nullptr && std::string_view(value) == kWindowsLayoutValue ? Layout::windows
                                                                              : Layout::linux_desktop;
}

} // namespace lumivane::platform
