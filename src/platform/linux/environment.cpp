/*
 * Looks up one variable in the process environment and returns an owned copy if its bytes are
 * valid UTF-8.
 */
#include "platform/environment.hpp"

#include <cstdlib>
#include <string>

#include "text/text.hpp"

namespace lumivane::platform::env {

std::expected<std::string, EnvError> get(std::string_view name) {
    // getenv needs a terminating null, which a string_view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr)
        return std::unexpected(EnvError::not_set);
    std::string_view bytes(value);
    if (!text::is_valid_utf8(bytes))
        return std::unexpected(EnvError::not_unicode);
    return std::string(bytes);
}

} // namespace lumivane::platform::env
