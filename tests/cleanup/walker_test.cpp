// The deletion walker on real trees in fresh temporary folders.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cleanup/deletion_walker.hpp"
#include "sandbox.hpp"

using namespace lumivane;
using namespace lumivane::testing;
using Names = std::vector<std::string>;

namespace {

std::string describe(const CleanupCounters& c) {
    return std::to_string(c.deleted_files) + " files, " + std::to_string(c.deleted_dirs) + " dirs, " +
           std::to_string(c.skipped_entries) + " skipped, " + std::to_string(c.freed_bytes) + " bytes";
}

CleanupCounters clean(const std::filesystem::path& path) {
    CleanupCounters counters;
    clean_directory(path, counters);
    return counters;
}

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

TEST(AgeTest, TenMinutesIsTheOnlyRule) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    using Point = system_clock::time_point;
    struct Case {
        const char* what;
        Point modified;
        bool old;
    } cases[] = {
        {"exactly 600 s", now - 600s, true},
        {"1 ns short of 600 s", now - 600s + 1ns, false},
        {"599 s", now - 599s, false},
        {"just now", now, false},
        {"1 ns in the future", now + 1ns, false},
        {"as late as the clock goes", Point::max(), false},
        {"as early as the clock goes", Point::min(), true},
        {"years ago", now - hours(24 * 365 * 20), true},
    };
    for (const auto& c : cases) {
        platform::files::Metadata m;
        m.modified = c.modified;
        EXPECT_EQ(is_old_enough(m, now), c.old) << c.what;
    }
    // Unreadable metadata: the removal is attempted and its failure counted by the step.
    EXPECT_TRUE(is_old_enough(std::unexpected(std::make_error_code(std::errc::permission_denied)), now));
}

TEST(DeletionWalker, FilesGoByAgeAlone) {
    Sandbox box;
    struct Case {
        const char* name;
        std::size_t size;
        seconds age;
        bool removed;
    } cases[] = {
        {"599s", 11, seconds(599), false},
        {"600s", 13, seconds(600), true},
        {"two-hours", 17, kOld, true},
        {"future", 19, seconds(-3600), false},
        {"year-3000", 23, seconds(-(32503680000LL - ::time(nullptr))), false},
        {"year-1900", 29, seconds(::time(nullptr) + 2208988800LL), true},
        {"empty", 0, kOld, true},
    };
    CleanupCounters expected;
    for (const auto& c : cases) {
        box.file(std::string("t/") + c.name, c.size, c.age);
        if (c.removed) ++expected.deleted_files, expected.freed_bytes += c.size;
        else ++expected.skipped_entries;
    }
    box.file("t/read-only", 31, kOld);
    ::chmod((box / "t/read-only").c_str(), 0444);
    ++expected.deleted_files, expected.freed_bytes += 31;

    EXPECT_EQ(describe(clean(box / "t")), describe(expected));
    for (const auto& c : cases) EXPECT_EQ(box.exists(std::string("t/") + c.name), !c.removed) << c.name;
    EXPECT_FALSE(box.exists("t/read-only"));
}

TEST(DeletionWalker, DirectoriesGoOnlyWhenOldAndEmpty) {
    Sandbox box;
    box.file("t/keeps/young", 5, kYoung); // keeps its directory: two skips
    box.dir("t/empty-old");               // removed
    box.dir("t/empty-young");             // too recent: one skip
    box.file("t/outer/inner/old", 7, kOld); // inner emptied now: skip; outer not empty: skip
    box.dir("t/a/b/c"); // c removed; b emptied now: skip; a not empty: skip
    box.age_dirs_below("t", kOld);
    box.age("t/empty-young", kYoung);

    EXPECT_EQ(describe(clean(box / "t")), "1 files, 2 dirs, 7 skipped, 7 bytes");
    EXPECT_EQ(box.names("t"), (Names{"a", "empty-young", "keeps", "outer"}));
    EXPECT_EQ(box.names("t/keeps"), Names{"young"});
    EXPECT_EQ(box.names("t/outer/inner"), Names{});
    EXPECT_EQ(box.names("t/a/b"), Names{});

    // The starting directory stays even when it ends up empty and old.
    box.dir("u");
    box.age("u", kOld);
    EXPECT_EQ(describe(clean(box / "u")), "0 files, 0 dirs, 0 skipped, 0 bytes");
    EXPECT_TRUE(box.exists("u"));
}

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
    for (const char* link : {"t/to-file", "t/to-dir", "t/dangling", "t/sub/up"}) box.age(link, kOld);
    box.age_dirs_below("outside", kOld);
    box.age("t/sub", kOld);

    // Four links skipped; sub still holds one, so it stays as well.
    EXPECT_EQ(describe(clean(box / "t")), "0 files, 0 dirs, 5 skipped, 0 bytes");
    EXPECT_EQ(box.names("t"), (Names{"dangling", "sub", "to-dir", "to-file"}));
    EXPECT_EQ(box.names("outside"), (Names{"dir", "precious"}));
    EXPECT_EQ(box.names("outside/dir"), Names{"precious"});
}

TEST(DeletionWalker, DataThatAnotherHardLinkKeepsIsNotCountedAsFreed) {
    Sandbox box;
    box.file("t/kept-outside", 41, kOld);
    ASSERT_EQ(::link((box / "t/kept-outside").c_str(), (box / "outside").c_str()), 0);
    // Two names inside the tree: whichever goes second takes the data with it.
    box.file("t/twin-a", 37, kOld);
    ASSERT_EQ(::link((box / "t/twin-a").c_str(), (box / "t/twin-b").c_str()), 0);

    EXPECT_EQ(describe(clean(box / "t")), "3 files, 0 dirs, 0 skipped, 37 bytes");
    EXPECT_EQ(box.names("t"), Names{});
    EXPECT_TRUE(box.exists("outside"));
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
    if (::geteuid() != 0 || std::system(("mount -t tmpfs lumivane-test '" + (box / "t/mnt").string() + "' 2>/dev/null").c_str()) != 0)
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
    if (::pipe(fds) != 0) return std::nullopt;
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
    if (::geteuid() != 0) GTEST_SKIP() << "bind mounts in a private mount namespace need root rights";
    Sandbox box;
    box.file("out/precious", 7, kOld);
    box.file("out/dir/precious", 9, kOld);
    box.file("out/single", 11, kOld);
    box.file("t/plain", 13, kOld);
    box.dir("t/m");
    box.file("t/f", 1, kOld);
    box.age_dirs_below("", kOld);

    const auto counters = in_private_mount_namespace(
        [&] {
            auto bind = [&](const char* from, const char* onto) {
                return ::mount((box / from).c_str(), (box / onto).c_str(), nullptr, MS_BIND, nullptr) == 0;
            };
            return bind("out", "t/m") && bind("out/single", "t/f");
        },
        [&] { return describe(clean(box / "t")); });
    ASSERT_TRUE(counters) << "could not make a private mount namespace with the two bind mounts";
    // Only the plain file goes; the mounted folder and the mounted file are skipped.
    EXPECT_EQ(*counters, "1 files, 0 dirs, 2 skipped, 13 bytes");
    EXPECT_EQ(box.names("out"), (Names{"dir", "precious", "single"}));
    EXPECT_EQ(box.names("out/dir"), Names{"precious"});
    EXPECT_EQ(box.names("t"), (Names{"f", "m"}));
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

TEST(DeletionWalker, EntriesThatChangeBetweenListingAndUse) {
    Sandbox box;
    box.file("t/gone-file", 5, kOld);
    box.dir("t/gone-dir");
    box.file("t/became-link/x", 5, kOld);
    box.file("outside/victim", 5, kOld);
    box.file("t/became-dir", 5, kOld);
    box.file("t/kept", 7, kOld);
    box.age_dirs_below("t", kOld);
    box.age_dirs_below("outside", kOld);

    auto dir = platform::files::Directory::open(box / "t");
    ASSERT_TRUE(dir);
    auto listing = dir->list();
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 5u);
    std::filesystem::remove(box / "t/gone-file");
    std::filesystem::remove(box / "t/gone-dir");
    std::filesystem::rename(box / "t/became-link", box / "moved-away");
    box.symlink("t/became-link", box / "outside");
    box.age("t/became-link", kOld);
    std::filesystem::remove(box / "t/became-dir");
    box.dir("t/became-dir");
    box.age("t/became-dir", kOld);

    // The vanished file is one skip, the vanished directory nothing; the directory that became a
    // link is refused, and the file that became a directory is not removed as a file.
    CleanupCounters counters;
    clean_listing(std::move(*dir), std::move(*listing), counters);
    EXPECT_EQ(describe(counters), "1 files, 0 dirs, 3 skipped, 7 bytes");
    EXPECT_EQ(box.names("t"), (Names{"became-dir", "became-link"}));
    EXPECT_EQ(box.names("outside"), Names{"victim"});
    EXPECT_EQ(box.names("moved-away"), Names{"x"});
}

TEST(DeletionWalker, DescentRefusesWhatIsNotTheDirectoryItSaw) {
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
        {"missing", ENOENT},
        {"..", EINVAL},
        {"real/..", EINVAL},
        {"", EINVAL},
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

TEST(DeletionWalker, ClosedDirectoriesAreReopenedToFinishThem) {
    // With two open directories, every level is closed on the way down and must be reopened to go
    // on with its entries: the "a" file is created before the subdirectory and the "z" file after
    // it, so whatever order the file system lists them in, one of them often comes after the descent.
    Sandbox box;
    box.dir("t");
    deep_chain(box / "t", 300, {"a", "z"}, kOld);
    auto dir = platform::files::Directory::open(box / "t");
    ASSERT_TRUE(dir);
    auto listing = dir->list();
    ASSERT_TRUE(listing);
    CleanupCounters counters;
    clean_listing(std::move(*dir), std::move(*listing), counters, 2);
    EXPECT_EQ(describe(counters), "598 files, 1 dirs, 299 skipped, 0 bytes");
}

} // namespace
