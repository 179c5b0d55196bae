// The deletion walker on real trees in fresh temporary folders: the rules that hold on every system,
// with the same counts everywhere for the same tree.
#include <ctime>
#include <functional>

#include <gtest/gtest.h>

#include "cleanup/deletion_walker.hpp"
#include "sandbox.hpp"
#include "walk_helpers.hpp"

using namespace lumivane;
using namespace lumivane::testing;
using Names = std::vector<std::string>;

namespace {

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
        if (c.removed)
            ++expected.deleted_files, expected.freed_bytes += c.size;
        else
            ++expected.skipped_entries;
    }
    box.file("t/read-only", 31, kOld);
    box.make_read_only("t/read-only");
    ++expected.deleted_files, expected.freed_bytes += 31;

    EXPECT_EQ(describe(clean(box / "t")), describe(expected));
    for (const auto& c : cases)
        EXPECT_EQ(box.exists(std::string("t/") + c.name), !c.removed) << c.name;
    EXPECT_FALSE(box.exists("t/read-only"));
}

TEST(DeletionWalker, DirectoriesGoOnlyWhenOldAndEmpty) {
    Sandbox box;
    box.file("t/keeps/young", 5, kYoung);   // keeps its directory: two skips
    box.dir("t/empty-old");                 // removed
    box.dir("t/empty-young");               // too recent: one skip
    box.file("t/outer/inner/old", 7, kOld); // inner emptied now: skip; outer not empty: skip
    box.dir("t/a/b/c");                     // c removed; b emptied now: skip; a not empty: skip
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

TEST(DeletionWalker, DataThatAnotherHardLinkKeepsIsNotCountedAsFreed) {
    Sandbox box;
    box.file("t/kept-outside", 41, kOld);
    box.hard_link("outside", "t/kept-outside");
    // Two names inside the tree: whichever goes second takes the data with it.
    box.file("t/twin-a", 37, kOld);
    box.hard_link("t/twin-b", "t/twin-a");

    EXPECT_EQ(describe(clean(box / "t")), "3 files, 0 dirs, 0 skipped, 37 bytes");
    EXPECT_EQ(box.names("t"), Names{});
    EXPECT_TRUE(box.exists("outside"));
}

TEST(DeletionWalker, ASparseFileFreesWhatItTakesOnTheDisk) {
    Sandbox box;
    constexpr std::uint64_t kGiB = 1ull << 30;
    box.sparse_file("t/empty-100g", 100 * kGiB, 0, kOld);
    box.sparse_file("t/some-data-1g", kGiB, 4096, kOld);
    box.file("t/plain", 3000, kOld);
    // What each takes, as the system reports it: far less than the sizes for the sparse two.
    auto dir = platform::files::Directory::open(box / "t");
    ASSERT_TRUE(dir);
    std::uint64_t taken = 0;
    for (const char* name : {"empty-100g", "some-data-1g"}) {
        auto meta = dir->stat_child(name);
        ASSERT_TRUE(meta) << name;
        ASSERT_LT(meta->allocated, 64ull << 20) << name << ": the file system made it whole";
        taken += meta->allocated;
    }
    for (WalkMode mode : {WalkMode::preview, WalkMode::remove}) {
        CleanupCounters counters;
        clean_directory(box / "t", counters, mode);
        EXPECT_EQ(describe(counters),
                  "3 files, 0 dirs, 0 skipped, " + std::to_string(taken + 3000) + " bytes");
    }
    EXPECT_EQ(box.names("t"), Names{});
}

TEST(DeletionWalker, EntriesThatChangeBetweenListingAndUse) {
    Sandbox box;
    box.file("t/gone-file", 5, kOld);
    box.dir("t/gone-dir");
    box.file("t/became-dir", 5, kOld);
    box.file("t/kept", 7, kOld);
    box.age_dirs_below("t", kOld);

    auto dir = platform::files::Directory::open(box / "t");
    ASSERT_TRUE(dir);
    auto listing = dir->list();
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 4u);
    std::filesystem::remove(box / "t/gone-file");
    std::filesystem::remove(box / "t/gone-dir");
    std::filesystem::remove(box / "t/became-dir");
    box.dir("t/became-dir");
    box.age("t/became-dir", kOld);

    // The vanished file is one skip, the vanished directory nothing, and the file that became a
    // directory is not removed as a file.
    CleanupCounters counters;
    clean_listing(std::move(*dir), std::move(*listing), counters);
    EXPECT_EQ(describe(counters), "1 files, 0 dirs, 2 skipped, 7 bytes");
    EXPECT_EQ(box.names("t"), (Names{"became-dir"}));
}

TEST(DeletionWalker, OnlyTheFileThatWasCheckedIsRemoved) {
    // A program saves between the walker's age check and its removal: by renaming a fresh file over
    // the old one, or by writing the old one in place. Either way the fresh data stays.
    struct Case {
        const char* what;
        std::function<void(Sandbox&)> save;
        std::size_t size_after;
    } cases[] = {
        {"renamed over", [](Sandbox& box) { box.replace("staging/state.json.new", "t/state.json"); }, 5},
        {"written in place", [](Sandbox& box) { box.age("t/state.json", kYoung); }, 100},
    };
    for (const auto& c : cases) {
        Sandbox box;
        box.file("t/state.json", 100, kOld);
        box.file("t/other.log", 7, kOld);
        box.file("staging/state.json.new", 5, kYoung);
        int calls = 0;
        set_removal_gap_hook([&](const platform::files::Directory&, std::string_view name) {
            ++calls;
            if (name == "state.json")
                c.save(box);
        });
        const auto counters = clean(box / "t");
        set_removal_gap_hook(nullptr);
        EXPECT_EQ(calls, 2) << c.what;
        EXPECT_EQ(describe(counters), "1 files, 0 dirs, 1 skipped, 7 bytes") << c.what;
        // Back under its own name, and nothing left under another.
        EXPECT_EQ(box.names("t"), Names{"state.json"}) << c.what;
        EXPECT_EQ(std::filesystem::file_size(box / "t/state.json"), c.size_after) << c.what;
    }
}

TEST(DeletionWalker, DescentRefusesWhatIsNotTheDirectoryItSaw) {
    Sandbox box;
    box.dir("t/real");
    box.dir("t/other");
    box.file("t/file", 1, kOld);
    auto dir = platform::files::Directory::open(box / "t");
    ASSERT_TRUE(dir);
    auto real = dir->stat_child("real");
    ASSERT_TRUE(real);
    EXPECT_EQ(real->kind, platform::files::EntryKind::directory);
    EXPECT_TRUE(dir->open_child("real", real->id));

    // Only a missing entry reads as "not found": the walker counts every other refusal.
    struct Case {
        const char* name;
        bool not_found;
    } cases[] = {
        {"other", false}, // another directory than the one seen
        {"file", false},  {"missing", true}, {"..", false}, {".", false}, {"real/..", false}, {"", false},
    };
    for (const auto& c : cases) {
        auto opened = dir->open_child(c.name, real->id);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(platform::files::is_not_found(opened.error()), c.not_found)
            << c.name << ": " << opened.error().message();
    }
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
