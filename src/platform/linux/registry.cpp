#include "platform/registry.hpp"

namespace lumivane::platform {

// There is no registry here; the startup manager works through the `reg` tool (a stand-in).
std::unique_ptr<Registry> open_system_registry() {
    return nullptr;
}

} // namespace lumivane::platform
