/*
 * Fills a caller's buffer from the kernel's random generator, or returns the error text.
 */
#include "platform/random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "platform/os_error.hpp"

namespace lumivane::platform {

std::expected<void, std::string> fill_random(std::span<unsigned char> out) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        // getrandom may deliver fewer bytes than asked, so each pass requests only the remainder.
        ssize_t got = getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(os_error_text(last_os_error()));
        }
        filled += static_cast<std::size_t>(got);
    }
    return {};
}

} // namespace lumivane::platform
