/*
 * Measures a folder's file system with statvfs and stat, and finds the home folder from HOME or
 * else the account database. The functions share no state; volume_space reports failure as text,
 * user_home as an empty path.
 */
#include "platform/disk_space.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/os_error.hpp"

namespace lumivane::platform {

std::expected<VolumeSpace, std::string> volume_space(const std::filesystem::path& folder) {
    struct statvfs fs {};
    struct stat st {};
    // The first failure skips the second call, so errno still belongs to the call that failed.
    if (::statvfs(folder.c_str(), &fs) != 0 || ::stat(folder.c_str(), &st) != 0)
        return std::unexpected(os_error_text(last_os_error()));
    VolumeSpace space;
    // Block counts are in f_frsize units: 1000 blocks of 4096 give 4096000 bytes.
    const std::uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
    space.total_bytes = static_cast<std::uint64_t>(fs.f_blocks) * unit;
    // f_bavail, not f_bfree: the blocks kept back for root are no use to the user.
    space.free_bytes = static_cast<std::uint64_t>(fs.f_bavail) * unit;
    space.volume_id = std::to_string(static_cast<std::uint64_t>(st.st_dev));
    return space;
}

std::filesystem::path system_drive_root() {
    return "/";
}

std::filesystem::path user_home() {
    // HOME as its bytes: a Linux path need not be text.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::filesystem::path(home);
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no size.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A missing account also returns 0, with found left null. The strings lie in buffer, so the
    // path copies pw_dir.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return std::filesystem::path(found->pw_dir);
    return {};
}

} // namespace lumivane::platform
