/*
 * Collects the free and total space of the system drive and of a separate home drive, and words it
 * for the user. get_system_drives reads the volumes and drive_space turns each reading into a
 * record, with low_space_line supplying the warning and format_bytes the sizes in it. Counts stay
 * in bytes until they are put into text.
 */
#include "monitor/system_drives.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#include "monitor/number_format.hpp"
#include "platform/paths.hpp"

namespace lumivane::monitor {

namespace {

constexpr std::array<const char*, 7> kUnits{"B", "KB", "MB", "GB", "TB", "PB", "EB"};

// Lets the unit choices rest on the rounded number the user will see rather than on the exact one.
double read_back(const std::string& text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The text of `value` in the unit: one decimal while that reads below 100, none from there on.
std::string in_unit(double value) {
    // 99.96 is first written as "100.0", which reads back as 100, so the result is "100" without a
    // decimal.
    std::string text = format_fixed(static_cast<float>(value), 1);
    return read_back(text) < 100.0 ? text : format_fixed(static_cast<float>(value), 0);
}

} // namespace

std::string format_bytes(std::uint64_t bytes) {
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    std::size_t unit = 0;
    double value = static_cast<double>(bytes);
    // 1536 bytes are divided once and give "1.5 KB". The bound on the unit keeps the index inside
    // kUnits.
    while (value >= 1024.0 && unit + 1 < kUnits.size()) {
        value /= 1024.0;
        ++unit;
    }
    std::string text = in_unit(value);
    // 1023.7 GB would read "1024 GB"; it is 1.0 TB.
    if (read_back(text) >= 1024.0 && unit + 1 < kUnits.size()) {
        value /= 1024.0;
        ++unit;
        text = in_unit(value);
    }
    return text + ' ' + kUnits[unit];
}

std::string low_space_line(std::string_view path, std::uint64_t total_bytes, std::uint64_t free_bytes) {
    free_bytes = std::min(free_bytes, total_bytes);
    // free / total < 1/10, in whole numbers: free < ceil(total / 10).
    const std::uint64_t tenth = total_bytes / 10 + (total_bytes % 10 != 0 ? 1 : 0);
    // With a total of 95 the limit is 10: 9 bytes free give a line, 10 do not. Rounding the tenth
    // down to 9 would miss the first case. The size check also keeps the division below from a
    // zero total.
    if (total_bytes == 0 || free_bytes >= tenth)
        return {};
    // free * 100 may pass the 64-bit limit; a long double carries the counts closely enough for a
    // whole percent below ten.
    const auto percent = static_cast<unsigned>(static_cast<long double>(free_bytes) * 100.0L /
                                               static_cast<long double>(total_bytes));
    // The cap holds the figure at 9 should floating-point rounding lift a share just under a tenth
    // to 10.
    return "Only " + std::to_string(std::min(percent, 9u)) + "% free on " + std::string(path) + " (" +
           format_bytes(free_bytes) + " of " + format_bytes(total_bytes) + ")";
}

DriveSpace drive_space(std::string role, std::string path, const platform::VolumeSpace& space) {
    DriveSpace drive;
    drive.role = std::move(role);
    drive.total_bytes = space.total_bytes;
    // Clamped here as well, so that the record itself, and not just the warning, never shows more
    // free than total.
    drive.free_bytes = std::min(space.free_bytes, space.total_bytes);
    // Must come before `path` is moved into the record, since the line is built from it.
    drive.warning = low_space_line(path, drive.total_bytes, drive.free_bytes);
    drive.path = std::move(path);
    return drive;
}

std::expected<std::vector<DriveSpace>, std::string> get_system_drives() {
    const auto root = platform::system_drive_root();
    const std::string root_text = platform::path_to_utf8(root);
    auto system = platform::volume_space(root);
    if (!system)
        return std::unexpected("Could not read the space on " + root_text + ": " + system.error());
    std::vector<DriveSpace> drives{drive_space("system", root_text, *system)};
    const auto home = platform::user_home();
    if (!home.empty()) {
        auto space = platform::volume_space(home);
        // File systems are compared by volume id, not by path, so a home folder on the system's
        // own volume does not list that drive twice.
        if (space && space->volume_id != system->volume_id)
            drives.push_back(drive_space("home", platform::path_to_utf8(home), *space));
    }
    return drives;
}

} // namespace lumivane::monitor
