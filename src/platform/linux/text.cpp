#include "platform/text.hpp"

namespace lumivane::text {

std::string from_path(const std::filesystem::path& path) {
    return repair_utf8(path.native());
}

} // namespace lumivane::text
