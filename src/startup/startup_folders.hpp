#pragma once
// The Startup folders of the user and of all users, and the files in them.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

struct StartupFolder {
    std::string scope; ///< "user" or "machine"
    std::filesystem::path path;
};

/// The user folder (from APPDATA), then the all-users folder (from PROGRAMDATA); a folder whose
/// variable is not set or not valid Unicode is left out. Built anew on each call.
std::vector<StartupFolder> startup_folders();

/// A regular file in a Startup folder (links followed).
struct FolderFile {
    std::string file_name;      ///< as text, invalid parts replaced by U+FFFD
    std::filesystem::path path; ///< the entry's own path, exactly as on disk
};

/// The regular files of `folder` in the order the file system lists them; entries that cannot be
/// read, folders and links to anything but a file are left out. An error text when the folder
/// itself cannot be opened.
std::expected<std::vector<FolderFile>, std::string> list_folder_files(const std::filesystem::path& folder);

/// A path as text, invalid parts replaced by U+FFFD.

/// True when the lower-case form of the file name ends in ".disabled" (any letter case counts).
bool is_switched_off(std::string_view file_name);

/// The file name without its ".disabled" endings, removed again and again while it ends in exactly
/// that lower-case text.
std::string without_disabled_endings(std::string_view file_name);

} // namespace lumivane
