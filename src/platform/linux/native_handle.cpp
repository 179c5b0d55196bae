/*
 * Gives a file descriptor back to the kernel; callers get no close error.
 */
#include "platform/native_handle.hpp"

#include <unistd.h>

namespace lumivane::platform {

void close_native_handle(NativeHandle handle) noexcept {
    ::close(handle);
}

} // namespace lumivane::platform
