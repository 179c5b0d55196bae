// A preview walks like a cleanup and removes nothing; on a tree that does not change, the next
// cleanup does exactly what the preview said, reason by reason.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "cleanup/deletion_walker.hpp"
#include "cleanup/run_thumbnail_cache_cleanup.hpp"

using namespace lumivane;
using namespace lumivane::testing;

namespace {

std::string describe(const CleanupCounters& c) {
    const auto& why = c.skipped_because;
    return std::to_string(c.deleted_files) + " files, " + std::to_string(c.deleted_dirs) + " dirs, " +
           std::to_string(c.freed_bytes) + " bytes, " + std::to_string(c.skipped_entries) + " skipped (" +
           std::to_string(why.too_recent) + " recent, " + std::to_string(why.in_use) + " in use, " +
           std::to_string(why.link) + " links, " + std::to_string(why.other) + " other)";
}

// Every path below `root` with its size and time, so that "nothing changed" can be compared.
std::string snapshot(const std::filesystem::path& root) {
    std::string out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        out += entry.path().string() + " " + std::to_string(st.st_size) + " " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "\n";
    }
    return out;
}

// Old, young, linked, read-only and nested entries, in a folder like a temp folder.
void build_tree(Sandbox& box) {
    box.file("outside/target", 9, kOld);
    box.file("t/old.tmp", 1000, kOld);
    box.file("t/young.tmp", 10, kYoung);
    box.file("t/future.tmp", 10, -kOld);
    box.file("t/read-only.tmp", 300, kOld);
    box.symlink("t/link-to-file", box / "outside/target");
    box.symlink("t/link-to-dir", box / "outside");
    box.file("t/nested/a/b/old.log", 2000, kOld); // b loses its file: it stays, freshly written
    box.file("t/nested/a/b/young.log", 20, kYoung);
    box.file("t/nested/c/old.log", 4000, kOld);
    box.dir("t/nested/empty-old"); // removed; its parent then stays
    box.dir("t/nested/empty-young");
    box.file("t/sealed/one.tmp", 500, kOld); // in a read-only folder
    box.file("t/sealed/inner/two.tmp", 600, kOld);
    box.file("Explorer/thumbcache_32.db", 700, kOld);
    box.file("Explorer/thumbcache_96.db", 70, kYoung);
    box.file("Explorer/iconcache_32.db", 70, kOld);
    box.symlink("Explorer/thumbcache_link.db", box / "outside/target");
    box.age_dirs_below("t", kOld);
    box.age("t/nested/empty-young", kYoung);
    box.age_dirs_below("Explorer", kOld);
    ::chmod((box / "t/read-only.tmp").c_str(), 0444);
    ::chmod((box / "Explorer/thumbcache_32.db").c_str(), 0444);
}

using Walk = std::function<CleanupCounters(const std::filesystem::path&, WalkMode)>;

CleanupCounters walk_tree(const std::filesystem::path& path, WalkMode mode) {
    CleanupCounters counters;
    clean_directory(path, counters, mode);
    return counters;
}

struct Case {
    const char* what;
    const char* folder;
    Walk walk;
    bool unprivileged;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.what;
}

class PreviewMatchesCleanup : public ::testing::TestWithParam<Case> {};

TEST_P(PreviewMatchesCleanup, CountsAreTheNextCleanupsAndNothingIsRemoved) {
    const Case& c = GetParam();
    Sandbox box;
    build_tree(box);
    box.hand_over(".");
    ::chmod((box / "t/sealed").c_str(), 0555);
    const auto folder = box / c.folder;
    const auto run = [&](WalkMode mode) {
        return c.unprivileged ? as_unprivileged([&] { return describe(c.walk(folder, mode)); })
                              : describe(c.walk(folder, mode));
    };

    const std::string before = snapshot(box.root());
    const std::string preview = run(WalkMode::preview);
    EXPECT_EQ(snapshot(box.root()), before) << "a preview removed or touched something";
    const std::string cleaned = run(WalkMode::remove);
    EXPECT_EQ(preview, cleaned);
    EXPECT_NE(snapshot(box.root()), before) << "the cleanup removed nothing: the tree tests nothing";
}

const Case kCases[] = {
    {"temp_folder", "t", walk_tree, false},
    {"temp_folder_as_ordinary_user", "t", walk_tree, true},
    {"thumbnail_cache", "Explorer", walk_thumbnail_cache, false},
    {"thumbnail_cache_as_ordinary_user", "Explorer", walk_thumbnail_cache, true},
};

INSTANTIATE_TEST_SUITE_P(Trees, PreviewMatchesCleanup, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

TEST(Preview, CountsEachReason) {
    Sandbox box;
    build_tree(box);
    box.hand_over(".");
    ::chmod((box / "t/sealed").c_str(), 0555);
    // As an ordinary user. Would remove old.tmp, read-only.tmp, b/old.log, c/old.log, and
    // sealed/inner/two.tmp (inner itself is writable), and the folder empty-old.
    // Too recent: young, future, b/young.log, and b, c, inner and nested, each written by a removal
    // in it, and empty-young. In use: sealed/one.tmp. Links: two. Other: a and sealed, which keep
    // entries.
    const auto counted = as_unprivileged([&] { return describe(walk_tree(box / "t", WalkMode::preview)); });
    EXPECT_EQ(counted, "5 files, 1 dirs, 7900 bytes, 13 skipped (8 recent, 1 in use, 2 links, 2 other)");
}

// Sets or clears inode flags of `path`; false where the file system or the rights do not allow it.
bool set_inode_flags(const std::filesystem::path& path, int add, int remove) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                    (flags = (flags | add) & ~remove, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (fd >= 0)
        ::close(fd);
    return ok;
}

TEST(Preview, ImmutableAndAppendOnlyEntriesAreNotCountedAsRemovable) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting the immutable and append-only flags needs root rights";
    Sandbox box;
    box.file("t/plain", 100, kOld);
    box.file("t/immutable", 200, kOld);
    box.file("t/append-only", 300, kOld);
    box.file("t/frozen/inside", 400, kOld);
    box.age_dirs_below("t", kOld);
    const std::pair<const char*, int> flagged[] = {
        {"t/immutable", FS_IMMUTABLE_FL}, {"t/append-only", FS_APPEND_FL}, {"t/frozen", FS_IMMUTABLE_FL}};
    for (const auto& [path, flag] : flagged) {
        if (!set_inode_flags(box / path, flag, 0))
            GTEST_SKIP() << "this file system takes no immutable or append-only flag";
    }
    // Even root removes none of them: three files, and the immutable folder itself.
    const std::string preview = describe(walk_tree(box / "t", WalkMode::preview));
    const std::string cleaned = describe(walk_tree(box / "t", WalkMode::remove));
    for (const auto& [path, flag] : flagged)
        set_inode_flags(box / path, 0, flag);
    EXPECT_EQ(preview, "1 files, 0 dirs, 100 bytes, 4 skipped (0 recent, 4 in use, 0 links, 0 other)");
    EXPECT_EQ(preview, cleaned);
    EXPECT_EQ(box.names("t"), (std::vector<std::string>{"append-only", "frozen", "immutable"}));
    EXPECT_TRUE(box.exists("t/frozen/inside"));
}

} // namespace
