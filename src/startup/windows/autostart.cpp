#include "startup/autostart.hpp"

// Windows has no XDG autostart entries: its startup items are the Run keys and Startup folders.

namespace lumivane {

std::vector<StartupItem> get_autostart_items() {
    return {};
}

std::expected<StartupToggleResult, std::string> set_autostart_item_enabled(const StartupToggleRequest&) {
    return std::unexpected(std::string("Unsupported startup item type"));
}

} // namespace lumivane
