/*
 * Answers the layout query with the Windows value, without any lookup.
 */
#include "platform/layout.hpp"

namespace lumivane::platform {

Layout layout() {
    return Layout::windows;
}

} // namespace lumivane::platform
