#include "platform/os_error.hpp"

#include <cerrno>
#include <cstring>

namespace lumivane::platform {

std::string os_error_text(const std::error_code& error) {
    // The generic and system categories share errno values here; other categories speak for themselves.
    std::string message =
        error.category() == std::system_category() || error.category() == std::generic_category()
            ? std::string(std::strerror(error.value()))
            : error.message();
    return message + " (os error " + std::to_string(error.value()) + ")";
}

std::error_code last_os_error() {
    return {errno, std::system_category()};
}

} // namespace lumivane::platform
