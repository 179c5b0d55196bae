#include "startup/startup_approval.hpp"

#include "text/text.hpp"

namespace lumivane {

bool approval_says_off(const platform::RegistryValue& value) {
    // Both routes give binary data as hexadecimal text, two digits a byte, as `reg query` prints it.
    if (value.type != "REG_BINARY" || value.data.size() < 2)
        return false;
    const int high = text::hex_digit(value.data[0]);
    const int low = text::hex_digit(value.data[1]);
    if (high < 0 || low < 0)
        return false;
    return (low & 1) != 0;
}

std::set<std::string> approval_off_names(platform::Registry& registry, std::string_view key) {
    std::set<std::string> names;
    if (key.empty())
        return names;
    auto values = registry.list_values(key);
    if (!values)
        return names;
    for (const auto& value : *values)
        if (approval_says_off(value))
            names.insert(text::to_lower(text::repair_utf8(value.name)));
    return names;
}

} // namespace lumivane
