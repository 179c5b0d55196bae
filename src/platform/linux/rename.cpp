#include "platform/rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.hpp"

namespace lumivane::platform {

namespace {

std::unexpected<RenameError> failure(int error_number) {
    return std::unexpected(
        RenameError{error_number == EEXIST, os_error_text({error_number, std::system_category()})});
}

} // namespace

std::expected<void, RenameError> rename_no_replace(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return failure(error);
    // A file system without the no-replace flag: a hard link cannot replace either, and the old name
    // goes only once the new one stands.
    if (::link(from.c_str(), to.c_str()) != 0)
        return failure(errno);
    if (::unlink(from.c_str()) != 0) {
        error = errno;
        ::unlink(to.c_str());
        return failure(error);
    }
    return {};
}

} // namespace lumivane::platform
