#include "platform/paths.hpp"

#include "text/text.hpp"

namespace lumivane::platform {

// A Linux path is bytes; UTF-8 text is already its own path.
std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return text::repair_utf8(path.native());
}

} // namespace lumivane::platform
