// The deletion walker where POSIX systems differ: links, sockets and pipes, mount points, permissions,
// exact error numbers, and descriptor limits.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "../walk_helpers.hpp"
#include "cleanup/deletion_walker.hpp"
#include "platform/linux/mount_probes.hpp"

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

// Runs `walk` in a forked child that has a mount namespace of its own, after `mount_in_child` has set
// up its mounts there, and returns what `walk` returned; the mounts vanish with the child. Nothing
// when the namespace cannot be made.
std::optional<std::string> in_private_mount_namespace(const std::function<bool()>& mount_in_child,
                                                      const std::function<std::string()>& walk) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Private propagation, so that nothing mounted here is seen outside.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !mount_in_child())
            ::_exit(3);
        const std::string result = walk();
        const bool written =
            ::write(fds[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

TEST(DeletionWalker, BindMountsOfTheSameFileSystemAreTreatedAsLinks) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "bind mounts in a private mount namespace need root rights";
    using namespace platform::files;
    // Each row takes away one more of the kernel's ways to tell a mount, as older kernels lack them;
    // the walker must go on telling by the next, and where none is left, enter no directory at all.
    constexpr std::uint32_t kNoOpenat2 = kProbeOpenat2 | kProbeStatxMountRoot;
    constexpr std::uint32_t kNoStatx = kNoOpenat2 | kProbeStatxMountId;
    constexpr std::uint32_t kNoHandle = kNoStatx | kProbeHandleMountId;
    constexpr std::uint32_t kNothing = kNoHandle | kProbeFdinfoMountId;
    struct Case {
        const char* what;
        std::uint32_t disabled;
        const char* counts;
    } cases[] = {
        // The plain file and the file in the plain folder go; the mounted folder, the mounted file
        // and the plain folder, which this walk emptied, stay.
        {"every probe", 0, "2 files, 0 dirs, 3 skipped, 16 bytes"},
        {"no openat2, no mount-root attribute: statx mount ids", kNoOpenat2,
         "2 files, 0 dirs, 3 skipped, 16 bytes"},
        {"name_to_handle_at mount ids", kNoStatx, "2 files, 0 dirs, 3 skipped, 16 bytes"},
        {"/proc/self/fdinfo mount ids", kNoHandle, "2 files, 0 dirs, 3 skipped, 16 bytes"},
        // Nothing can tell: no folder is entered, the plain one neither.
        {"nothing", kNothing, "1 files, 0 dirs, 3 skipped, 13 bytes"},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.file("out/precious", 7, kOld);
        box.file("out/dir/precious", 9, kOld);
        box.file("out/single", 11, kOld);
        box.file("t/plain", 13, kOld);
        box.file("t/sub/x", 3, kOld);
        box.dir("t/m");
        box.file("t/f", 1, kOld);
        box.age_dirs_below("", kOld);

        const auto counters = in_private_mount_namespace(
            [&] {
                auto bind = [&](const char* from, const char* onto) {
                    return ::mount((box / from).c_str(), (box / onto).c_str(), nullptr, MS_BIND, nullptr) ==
                           0;
                };
                return bind("out", "t/m") && bind("out/single", "t/f");
            },
            [&] {
                set_disabled_mount_probes(c.disabled);
                return describe(clean(box / "t"));
            });
        ASSERT_TRUE(counters) << "could not make a private mount namespace with the two bind mounts";
        EXPECT_EQ(*counters, c.counts) << c.what;
        EXPECT_EQ(box.names("out"), (Names{"dir", "precious", "single"})) << c.what;
        EXPECT_EQ(box.names("out/dir"), Names{"precious"}) << c.what;
        EXPECT_EQ(box.names("t"), (Names{"f", "m", "sub"})) << c.what;
    }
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
