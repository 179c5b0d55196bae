// The deletion walker where POSIX systems differ: links, sockets and pipes, mount points, permissions,
// exact error numbers, and descriptor limits.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "../walk_helpers.hpp"
#include "cleanup/deletion_walker.hpp"

using namespace lumivane;
using namespace lumivane::testing;
using Names = std::vector<std::string>;

namespace {

// Lowers the soft limit on open descriptors for the scope, so that a walk that kept one open per
// level would run out.
struct DescriptorLimit {
    rlimit saved{};
    explicit DescriptorLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = std::min<rlim_t>(limit, saved.rlim_cur);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
};

TEST(DeletionWalker, LinksAreNeitherFollowedNorRemoved) {
    Sandbox box;
    box.file("outside/precious", 41, kOld);
    box.file("outside/dir/precious", 43, kOld);
    box.dir("t");
    box.symlink("t/to-file", box / "outside/precious");
    box.symlink("t/to-dir", box / "outside/dir");
    box.symlink("t/dangling", box / "nowhere");
    box.dir("t/sub");
    box.symlink("t/sub/up", box / "outside");
    for (const char* link : {"t/to-file", "t/to-dir", "t/dangling", "t/sub/up"})
        box.age(link, kOld);
    box.age_dirs_below("outside", kOld);
    box.age("t/sub", kOld);

    // Four links skipped; sub still holds one, so it stays as well.
    EXPECT_EQ(describe(clean(box / "t")), "0 files, 0 dirs, 5 skipped, 0 bytes");
    EXPECT_EQ(box.names("t"), (Names{"dangling", "sub", "to-dir", "to-file"}));
    EXPECT_EQ(box.names("outside"), (Names{"dir", "precious"}));
    EXPECT_EQ(box.names("outside/dir"), Names{"precious"});
}

TEST(DeletionWalker, SocketsAndPipesAreLeftToTheirPrograms) {
    Sandbox box;
    box.dir("t");
    ASSERT_EQ(::mkfifo((box / "t/pipe").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (box / "t/sock").string();
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    sock_path.copy(addr.sun_path, sock_path.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    box.age("t/pipe", kOld);
    box.age("t/sock", kOld);

    EXPECT_EQ(describe(clean(box / "t")), "0 files, 0 dirs, 2 skipped, 0 bytes");
    EXPECT_EQ(box.names("t"), (Names{"pipe", "sock"}));
    ::close(sock);
}

TEST(DeletionWalker, MountPointsAreTreatedAsLinks) {
    Sandbox box;
    box.dir("t/mnt");
    if (::geteuid() != 0 ||
        std::system(
            ("mount -t tmpfs lumivane-test '" + (box / "t/mnt").string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "mounting a tmpfs needs root rights";
    box.file("t/mnt/on-other-device", 3, kOld);
    box.age("t/mnt", kOld);
    const auto counters = clean(box / "t");
    const bool survived = box.exists("t/mnt/on-other-device");
    std::system(("umount '" + (box / "t/mnt").string() + "'").c_str());
    EXPECT_EQ(describe(counters), "0 files, 0 dirs, 1 skipped, 0 bytes");
    EXPECT_TRUE(survived);
}

TEST(DeletionWalker, UnreadableAndUnwritableDirectoriesAreCountedNotForced) {
    Sandbox box;
    box.file("t/locked/inside", 5, kOld);
    box.file("t/sealed/one", 5, kOld);
    box.file("t/sealed/two", 5, kOld);
    box.age_dirs_below("t", kOld);
    box.hand_over("t");
    ::chmod((box / "t/locked").c_str(), 0);
    ::chmod((box / "t/sealed").c_str(), 0555);

    // locked: its listing cannot be opened, counted once; sealed: two files that cannot be removed
    // and the directory that therefore stays.
    const auto result = as_unprivileged([&] { return describe(clean(box / "t")); });
    EXPECT_EQ(result, "0 files, 0 dirs, 4 skipped, 0 bytes");
    EXPECT_TRUE(box.exists("t/locked/inside"));
    EXPECT_EQ(box.names("t/sealed"), (Names{"one", "two"}));

    // A starting directory that cannot be listed is one skipped entry.
    const auto start = as_unprivileged([&] { return describe(clean(box / "t/locked")); });
    EXPECT_EQ(start, "0 files, 0 dirs, 1 skipped, 0 bytes");
    EXPECT_EQ(describe(clean(box / "no-such-folder")), "0 files, 0 dirs, 1 skipped, 0 bytes");
}

TEST(DeletionWalker, DirectorySwappedForALinkAfterTheListing) {
    Sandbox box;
    box.file("t/became-link/x", 5, kOld);
    box.file("outside/victim", 5, kOld);
    box.age_dirs_below("t", kOld);
    box.age_dirs_below("outside", kOld);

    auto dir = platform::files::Directory::open(box / "t");
    ASSERT_TRUE(dir);
    auto listing = dir->list();
    ASSERT_TRUE(listing);
    std::filesystem::rename(box / "t/became-link", box / "moved-away");
    box.symlink("t/became-link", box / "outside");
    box.age("t/became-link", kOld);

    CleanupCounters counters;
    clean_listing(std::move(*dir), std::move(*listing), counters);
    EXPECT_EQ(describe(counters), "0 files, 0 dirs, 1 skipped, 0 bytes");
    EXPECT_EQ(box.names("t"), Names{"became-link"});
    EXPECT_EQ(box.names("outside"), Names{"victim"});
    EXPECT_EQ(box.names("moved-away"), Names{"x"});
}

TEST(DeletionWalker, DescentRefusalsAndTheirErrors) {
    Sandbox box;
    box.dir("t/real");
    box.dir("t/other");
    box.dir("outside");
    box.symlink("t/link", box / "outside");
    auto dir = platform::files::Directory::open(box / "t");
    ASSERT_TRUE(dir);
    auto real = dir->stat_child("real");
    ASSERT_TRUE(real);
    EXPECT_EQ(real->kind, platform::files::EntryKind::directory);
    auto link = dir->stat_child("link");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->kind, platform::files::EntryKind::link);

    EXPECT_TRUE(dir->open_child("real", real->id));
    struct Case {
        const char* name;
        int error;
    } cases[] = {
        {"other", ESTALE}, // another directory than the one seen
        {"link", ENOTDIR}, // O_DIRECTORY with O_NOFOLLOW refuses a link so
        {"missing", ENOENT}, {"..", EINVAL}, {"real/..", EINVAL}, {"", EINVAL},
    };
    for (const auto& c : cases) {
        auto opened = dir->open_child(c.name, real->id);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error(), std::error_code(c.error, std::system_category()))
            << c.name << ": " << opened.error().message();
    }
}

TEST(DeletionWalker, TenThousandLevelsWithFewDescriptors) {
    Sandbox box;
    box.dir("t");
    constexpr std::size_t kDepth = 10000;
    deep_chain(box / "t", kDepth, {"f"}, kOld);
    // Every level but the deepest loses its file and so is too recent to remove this time.
    DescriptorLimit limit(256);
    EXPECT_EQ(describe(clean(box / "t")), "9999 files, 1 dirs, 9999 skipped, 0 bytes");
}

} // namespace
