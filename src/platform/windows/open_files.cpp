#include "platform/open_files.hpp"

namespace lumivane::platform {

// Windows refuses to remove a file that a program has open without delete sharing; the removal
// itself is the check, so there is nothing to gather beforehand.
HeldFiles scan_held_files(const std::filesystem::path&) {
    return {};
}

} // namespace lumivane::platform
