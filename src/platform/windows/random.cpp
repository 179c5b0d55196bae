/*
 * Fills the caller's bytes from the system's preferred random generator, which needs no provider
 * handle, and reports a failure as text with its status code.
 */
#include "platform/random.hpp"

#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <limits>

namespace lumivane::platform {

std::expected<void, std::string> fill_random(std::span<unsigned char> out) {
    // The system call takes a 32-bit count; without this check a larger size would be cut and
    // leave the rest unfilled.
    if (out.size() > std::numeric_limits<ULONG>::max())
        return std::unexpected(std::string("too many bytes asked for"));
    NTSTATUS status =
        BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
        return std::unexpected(std::string("the system's random source failed (status ") + code + ")");
    }
    return {};
}

} // namespace lumivane::platform
