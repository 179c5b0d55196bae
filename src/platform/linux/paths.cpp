#include "platform/paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "text/text.hpp"

namespace lumivane::platform {

// A Linux path is bytes; UTF-8 text is already its own path.
std::filesystem::path path_from_utf8(std::string_view utf8) {
    return std::filesystem::path(std::string(utf8));
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return text::repair_utf8(path.native());
}

PathStyle host_path_style() {
    return PathStyle::posix;
}

std::vector<NamedFolder> system_folders() {
    // The home folder of the account, whatever HOME says.
    std::vector<NamedFolder> folders;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        folders.push_back({"the user's home folder", std::filesystem::path(found->pw_dir)});
    return folders;
}

} // namespace lumivane::platform
