#pragma once
// Space on the file system that holds a folder, and the folders whose file systems the user depends
// on: the one that holds the system and the user's home.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace lumivane::platform {

struct VolumeSpace {
    std::uint64_t total_bytes = 0;
    std::uint64_t free_bytes = 0; ///< what the calling user may still write
    /// The same for two folders on one file system, different otherwise (Linux: the device number;
    /// Windows: the volume's serial number).
    std::string volume_id;
};

/// Total and free space of the file system that holds `folder`, or the system's error text.
std::expected<VolumeSpace, std::string> volume_space(const std::filesystem::path& folder);

/// The folder that stands for the drive holding the system: "/" on Linux, the root of
/// %SystemDrive% on Windows ("C:\").
std::filesystem::path system_drive_root();

/// The user's home folder: HOME, else the account's own, on Linux; USERPROFILE, else the profile
/// folder, on Windows. Empty when there is none.
std::filesystem::path user_home();

} // namespace lumivane::platform
