/*
 * Gives a native handle back to the system, ignoring CloseHandle's result.
 */
#include "platform/native_handle.hpp"

#include <windows.h>

namespace lumivane::platform {

void close_native_handle(NativeHandle handle) noexcept {
    ::CloseHandle(handle);
}

} // namespace lumivane::platform
