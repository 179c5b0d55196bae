// Space on the drives the user depends on, read from the real system (under Wine for the Windows
// build): the drive that holds the system, a folder's file system, and the command that answers both.
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "monitor/system_drives.hpp"
#include "platform/disk_space.hpp"
#include "platform/paths.hpp"

using namespace lumivane;
namespace fs = std::filesystem;

namespace {

TEST(DiskSpace, TheSystemDriveHasSpaceAndFreeIsPartOfIt) {
    const fs::path root = platform::system_drive_root();
    if (platform::host_path_style() == platform::PathStyle::windows) {
        // SystemDrive as Windows (and Wine) set it: "C:", answered as the drive's root.
        EXPECT_EQ(platform::path_to_utf8(root), "C:\\");
    } else {
        EXPECT_EQ(root, fs::path("/"));
    }
    auto space = platform::volume_space(root);
    ASSERT_TRUE(space) << space.error();
    EXPECT_GT(space->free_bytes, 0u);
    EXPECT_GE(space->total_bytes, space->free_bytes);
    EXPECT_FALSE(space->volume_id.empty());
}

TEST(DiskSpace, FoldersOnOneFileSystemShareItsIdAndAMissingFolderSaysWhy) {
    std::error_code ec;
    const fs::path folder = fs::path(LUMIVANE_BINARY_DIR) / "disk-space-test";
    fs::create_directories(folder / "inner", ec);
    ASSERT_FALSE(ec) << ec.message();
    auto outer = platform::volume_space(folder);
    auto inner = platform::volume_space(folder / "inner");
    ASSERT_TRUE(outer) << outer.error();
    ASSERT_TRUE(inner) << inner.error();
    EXPECT_EQ(outer->volume_id, inner->volume_id);
    EXPECT_EQ(outer->total_bytes, inner->total_bytes);

    auto missing = platform::volume_space(folder / "no-such-folder");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("(os error "), std::string::npos) << missing.error();
    fs::remove_all(folder, ec);
}

TEST(DiskSpace, TheCommandAnswersTheSystemDriveFirst) {
    auto drives = monitor::get_system_drives();
    ASSERT_TRUE(drives) << drives.error();
    ASSERT_FALSE(drives->empty());
    const auto& system = drives->front();
    EXPECT_EQ(system.role, "system");
    EXPECT_EQ(system.path, platform::path_to_utf8(platform::system_drive_root()));
    EXPECT_GT(system.free_bytes, 0u);
    EXPECT_GE(system.total_bytes, system.free_bytes);
    // The home folder is listed only when it is on another file system, and then only once.
    ASSERT_LE(drives->size(), 2u);
    if (drives->size() == 2) {
        EXPECT_EQ(drives->back().role, "home");
        EXPECT_NE(drives->back().path, system.path);
    }
}

} // namespace
