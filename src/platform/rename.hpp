#pragma once
// Renaming a file without ever replacing one that already stands under the new name.
#include <expected>
#include <filesystem>
#include <string>

namespace lumivane::platform {

/// Why a rename did not happen.
struct RenameError {
    bool target_exists = false; ///< something already has the new name; nothing was changed
    std::string message;        ///< "<system message> (os error <code>)"
};

/// Renames `from` to `to` in one step, refusing when `to` already exists (a file, a folder or a link).
std::expected<void, RenameError> rename_no_replace(const std::filesystem::path& from,
                                                   const std::filesystem::path& to);

} // namespace lumivane::platform
