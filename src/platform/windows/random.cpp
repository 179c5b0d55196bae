#include "platform/random.hpp"

#include <windows.h>

#include <bcrypt.h>

#include <limits>
#include <system_error>

#include "platform/os_error.hpp"

namespace lumivane::platform {

std::expected<void, std::string> fill_random(std::span<unsigned char> out) {
    if (out.size() > std::numeric_limits<ULONG>::max()) return std::unexpected(std::string("too many bytes asked for"));
    NTSTATUS status = BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(out.size()),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (!BCRYPT_SUCCESS(status))
        return std::unexpected(os_error_text(std::error_code(static_cast<int>(RtlNtStatusToDosError(status)),
                                                             std::system_category())));
    return {};
}

} // namespace lumivane::platform
