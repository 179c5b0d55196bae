#include "platform/rename.hpp"

#include <windows.h>

#include "platform/os_error.hpp"

namespace lumivane::platform {

std::expected<void, RenameError> rename_no_replace(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) {
    // Without MOVEFILE_REPLACE_EXISTING the call refuses an existing target (ERROR_ALREADY_EXISTS)
    // and changes nothing.
    if (::MoveFileExW(from.c_str(), to.c_str(), 0))
        return {};
    std::error_code error = last_os_error();
    bool exists = error.value() == ERROR_ALREADY_EXISTS || error.value() == ERROR_FILE_EXISTS;
    return std::unexpected(RenameError{exists, os_error_text(error)});
}

} // namespace lumivane::platform
