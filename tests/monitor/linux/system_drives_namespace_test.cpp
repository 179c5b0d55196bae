// The drive card on a machine whose home folder is a file system of its own: run as root in a private
// mount namespace, with a small tmpfs mounted as HOME, so nothing outside the test sees the mount.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../platform/child_output.hpp"

#include "monitor/system_drives.hpp"

namespace {

// One line per drive: role, path, and the warning or "-".
std::string drives_seen() {
    auto drives = lumivane::monitor::get_system_drives();
    if (!drives)
        return "error: " + drives.error() + "\n";
    std::string seen;
    for (const auto& d : *drives)
        seen += d.role + " " + d.path + " " + (d.warning.empty() ? "-" : d.warning) + "\n";
    return seen;
}

// In the namespace: a 1 MiB tmpfs as HOME, looked at empty and then nearly full.
std::string drives_with_home_of_its_own(const std::string& home) {
    if (::unshare(CLONE_NEWNS) != 0)
        return "skip: no private mount namespace";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("lumivane-home", home.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
        return "skip: no scratch file system";
    ::setenv("HOME", home.c_str(), 1);
    std::string seen = drives_seen();
    // 1,000,000 bytes take 245 of the 256 pages.
    const int fd = ::open((home + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::vector<char> block(1'000'000, 'x');
    const bool filled =
        fd >= 0 && ::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size());
    if (fd >= 0)
        ::close(fd);
    seen += filled ? drives_seen() : "could not fill the home folder\n";
    return seen;
}

TEST(SystemDrivesNamespace, AHomeOnItsOwnFileSystemIsListedAndWarnsWhenNearlyFull) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a private mount namespace";
    const auto home = std::filesystem::path(LUMIVANE_BINARY_DIR) / "drives-home";
    std::filesystem::create_directories(home);
    const std::string seen =
        lumivane::testing::output_of_child([&] { return drives_with_home_of_its_own(home.string()); }, 30);
    std::filesystem::remove(home);
    if (seen.starts_with("skip: "))
        GTEST_SKIP() << seen;
    // The machine's own root may itself be nearly full; only the home lines are known exactly.
    const auto lines = [&] {
        std::vector<std::string> out;
        for (std::size_t start = 0, end; (end = seen.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(seen.substr(start, end - start));
        return out;
    }();
    ASSERT_EQ(lines.size(), 4u) << seen;
    EXPECT_TRUE(lines[0].starts_with("system / ")) << seen;
    EXPECT_EQ(lines[1], "home " + home.string() + " -");
    EXPECT_TRUE(lines[2].starts_with("system / ")) << seen;
    EXPECT_EQ(lines[3],
              "home " + home.string() + " Only 4% free on " + home.string() + " (44.0 KB of 1.0 MB)");
}

} // namespace
