#include "monitor/number_format.hpp"

#include <charconv>

namespace lumivane::monitor {

std::string format_fixed(float value, int decimals) {
    // to_chars with a precision rounds the exact value like printf does, but never uses a decimal
    // comma: the window's toolkit sets the user's locale, which printf would follow.
    char buffer[128];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return "nan";
    return std::string(buffer, end);
}

} // namespace lumivane::monitor
