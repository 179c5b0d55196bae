#pragma once
// The drive that holds the system and the user's home, when that is another one: free and total
// space, and a finding-style line when space runs low. Nothing here touches the health score.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk_space.hpp"
#include "records/records.hpp"

namespace lumivane::monitor {

/// A size for the user in binary units, as MB is throughout (1 GB = 1024 MB): "512 B", "12.3 GB",
/// "200 GB". One decimal while that reads below 100, none from there on; ties to the even digit.
std::string format_bytes(std::uint64_t bytes);

/// "Only <p>% free on <path> (<free> of <total>)" while less than 10 % of `total` is free, with <p>
/// rounded down so that it never reads 10; empty otherwise, and for a file system of no size.
std::string low_space_line(std::string_view path, std::uint64_t total_bytes, std::uint64_t free_bytes);

/// The record of one drive, from what the system said about it.
DriveSpace drive_space(std::string role, std::string path, const platform::VolumeSpace& space);

/// The system drive first, then the home folder's drive when it is another file system. Fails with
/// the system's error text only when the system drive cannot be read; a home folder that cannot be
/// read is left out.
std::expected<std::vector<DriveSpace>, std::string> get_system_drives();

} // namespace lumivane::monitor
