/*
 * Parses a time limit strictly on top of get(), so a malformed setting acts like a missing one.
 */
#include <charconv>

#include "platform/environment.hpp"

namespace lumivane::platform::env {

std::chrono::milliseconds milliseconds(std::string_view name, std::chrono::milliseconds fallback) {
    auto text = get(name);
    if (!text)
        return fallback;
    long long value = 0;
    const char* end = text->data() + text->size();
    auto [stop, error] = std::from_chars(text->data(), end, value);
    // "250ms" parses as 250 but stops before the end, so it gives the fallback.
    if (error != std::errc() || stop != end || value < 1)
        return fallback;
    return std::chrono::milliseconds(value);
}

} // namespace lumivane::platform::env
