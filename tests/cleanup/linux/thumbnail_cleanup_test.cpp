// The thumbnail-cache cleanup: the names it picks, what it leaves, and its records.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "cleanup/run_thumbnail_cache_cleanup.hpp"
#include "lib/command_table.hpp"
#include "records/json_writer.hpp"

using namespace lumivane;
using namespace lumivane::testing;
using Names = std::vector<std::string>;

namespace {

// Relative to the sandbox root. The tests point LOCALAPPDATA at "Local", and the cleanup adds the
// remaining "Microsoft/Windows/Explorer" itself, so the two parts must stay in step with it.
constexpr const char* kCache = "Local/Microsoft/Windows/Explorer";

std::string cache(const std::string& name) {
    return std::string(kCache) + "/" + name;
}

// A name matches when it starts with "thumbcache" and ends in ".db", both in any letter case.
// Nothing is required in between, so "thumbcache.db" passes, as do bytes outside ASCII. Both ends
// are anchored: a leading "x" or a trailing ".old" is enough to refuse a name.
TEST(ThumbnailCleanup, NameRule) {
    for (const char* name : {"thumbcache_32.db", "thumbcache_idx.db", "ThumbCache_256.DB", "THUMBCACHE_96.DB",
                             "thumbcache.db", "THUMBCACHE_ß.Db"})
        EXPECT_TRUE(is_thumbnail_cache_name(name)) << name;
    for (const char* name : {"iconcache_32.db", "thumbs.db", "thumbcache_32.db.old", "thumbcache_32.dbx",
                             "xthumbcache_32.db", "thumbcach.db", "thumbcache_32.d b", ""})
        EXPECT_FALSE(is_thumbnail_cache_name(name)) << name;
}

TEST(ThumbnailCleanup, RemovesOldCachesAtTheTopLevelOnly) {
    Sandbox box;
    box.file(cache("thumbcache_32.db"), 100, kOld);
    box.file(cache("THUMBCACHE_96.DB"), 96, kOld);
    box.file(cache("thumbcache_idx.db"), 50, seconds(300)); // five minutes: skipped, and warned about
    box.file(cache("iconcache_32.db"), 10, kOld);
    box.file(cache("thumbcache_32.db.old"), 10, kOld);
    box.file(cache("thumbcache_x.db/thumbcache_1.db"), 10, kOld); // a folder by that name, not entered
    box.file("elsewhere/thumbcache_9.db", 10, kOld);
    box.symlink(cache("thumbcache_link.db"), box / "elsewhere/thumbcache_9.db");
    // The link itself is made old, so that its age cannot be the reason it stays.
    box.age(cache("thumbcache_link.db"), kOld);
    box.age_dirs_below("Local", kOld);
    ScopedFolderEnv env({{"LOCALAPPDATA", (box / "Local").string()}, {"TEMP", (box / "Local").string()}});

    // Goes through the command table rather than calling the function, so the dispatch by name and
    // the encoding of the answer are checked too.
    auto answer = command_table().handle("run_thumbnail_cache_cleanup", Payload{nlohmann::json::object()});
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->ok());
    // Compares the whole text, so key order and number format count as well. Freed are 100 + 96 =
    // 196 bytes, and 196 / 1048576 gives the long freed_mb, which the summary rounds to 0.0. The
    // single skip is the five-minute-old cache file: other names, the link and the folder are left
    // without being counted.
    EXPECT_EQ(
        answer->json,
        R"({"success":true,"summary":"Thumbnail cache cleanup finished: removed 2 files, freed 0.0 MB",)"
        R"("deleted_files":2,"deleted_dirs":0,"skipped_entries":1,"freed_bytes":196,)"
        R"("freed_mb":0.000186920166015625,"targets":[{"label":"Windows Thumbnail Cache","path":")" +
            (box / kCache).string() +
            R"(","deleted_files":2,"deleted_dirs":0,"skipped_entries":1,"freed_bytes":196}],)"
            R"("warnings":["Some thumbnail cache files were skipped because Explorer or Windows still had them open"]})");
    EXPECT_EQ(box.names(kCache), (Names{"iconcache_32.db", "thumbcache_32.db.old", "thumbcache_idx.db",
                                        "thumbcache_link.db", "thumbcache_x.db"}));
    EXPECT_EQ(box.names(cache("thumbcache_x.db")), Names{"thumbcache_1.db"});
    EXPECT_TRUE(box.exists("elsewhere/thumbcache_9.db"));
}

TEST(ThumbnailCleanup, NothingToRemoveIsNoWarning) {
    Sandbox box;
    box.file(cache("iconcache_32.db"), 10, kOld);
    ScopedFolderEnv env({{"LOCALAPPDATA", (box / "Local").string()}});
    const auto result = run_thumbnail_cache_cleanup();
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.summary, "Thumbnail cache cleanup finished: removed 0 files, freed 0.0 MB");
    // The old icon cache does not match the name rule, so it is not a skip and raises no warning.
    EXPECT_EQ(result.skipped_entries, 0u);
    EXPECT_TRUE(result.warnings.empty());
    // The target is listed even when nothing was removed; only the failure records below have an
    // empty list.
    EXPECT_EQ(result.targets.size(), 1u);
}

TEST(ThumbnailCleanup, FailureRecords) {
    Sandbox box;
    // Puts a plain file where the last folder of the path belongs, while the next line creates
    // only its parents.
    box.file("as-file/Microsoft/Windows/Explorer", 1, kOld);
    box.dir("no-cache/Microsoft/Windows");
    const std::string path_missing =
        R"({"success":false,"summary":"Thumbnail cache path was not found","deleted_files":0,"deleted_dirs":0,)"
        R"("skipped_entries":0,"freed_bytes":0,"freed_mb":0.0,"targets":[],)"
        R"("warnings":["LOCALAPPDATA is not available on this system"]})";
    const std::string folder_missing =
        R"({"success":false,"summary":"Thumbnail cache folder was not found","deleted_files":0,"deleted_dirs":0,)"
        R"("skipped_entries":0,"freed_bytes":0,"freed_mb":0.0,"targets":[],)"
        R"("warnings":["LumiVane could not find the Windows Explorer cache folder"]})";
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        // Refers to one of the two strings above, which must therefore outlive the table.
        const std::string& record;
    } cases[] = {
        {"unset", {}, path_missing},
        {"not Unicode", {{"LOCALAPPDATA", (box / "\xFF").string()}}, path_missing},
        {"empty", {{"LOCALAPPDATA", ""}}, path_missing},
        {"no cache folder", {{"LOCALAPPDATA", (box / "no-cache").string()}}, folder_missing},
        {"a file where the folder should be", {{"LOCALAPPDATA", (box / "as-file").string()}}, folder_missing},
    };
    for (const auto& c : cases) {
        // Built anew for each row, so no value carries over from one case to the next.
        ScopedFolderEnv env(c.env);
        EXPECT_EQ(json::encode(run_thumbnail_cache_cleanup()), c.record) << c.what;
    }

    // A relative LOCALAPPDATA is refused even when the folder it names is there, and named.
    box.file("project/Microsoft/Windows/Explorer/thumbcache_32.db", 5, kOld);
    // The working directory belongs to the whole process, so it is put back right after the call,
    // before the checks and before the sandbox is deleted.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(box / "project");
    ScopedFolderEnv env(std::map<std::string, std::string>{{"LOCALAPPDATA", "."}});
    const auto record = json::encode(run_thumbnail_cache_cleanup());
    std::filesystem::current_path(cwd);
    // Cutting the final "]}" reopens the warnings array, so the expected record is the usual one
    // plus a second warning after the first.
    EXPECT_EQ(
        record,
        path_missing.substr(0, path_missing.size() - 2) +
            R"(,"LOCALAPPDATA was skipped: \"./Microsoft/Windows/Explorer\" is not an absolute path"]})");
    // Old enough and rightly named, this file would have gone had the relative path been accepted.
    EXPECT_TRUE(box.exists("project/Microsoft/Windows/Explorer/thumbcache_32.db"));
}

TEST(ThumbnailCleanup, UnreadableFolderIsOneSkipNotAFailure) {
    Sandbox box;
    box.file(cache("thumbcache_32.db"), 10, kOld);
    // The owner bits set next apply to the unprivileged user only once the tree belongs to it.
    box.hand_over("Local");
    ::chmod((box / kCache).c_str(), 0300); // may be entered, not listed
    ScopedFolderEnv env({{"LOCALAPPDATA", (box / "Local").string()}});
    const auto json = as_unprivileged([] { return json::encode(run_thumbnail_cache_cleanup()); });
    // The one skip stands for the folder that could not be listed, not for the file in it, and the
    // run still reports success.
    EXPECT_EQ(
        json,
        R"({"success":true,"summary":"Thumbnail cache cleanup finished: removed 0 files, freed 0.0 MB",)"
        R"("deleted_files":0,"deleted_dirs":0,"skipped_entries":1,"freed_bytes":0,"freed_mb":0.0,)"
        R"("targets":[{"label":"Windows Thumbnail Cache","path":")" +
            (box / kCache).string() +
            R"(","deleted_files":0,"deleted_dirs":0,"skipped_entries":1,"freed_bytes":0}],)"
            R"("warnings":["Some thumbnail cache files were skipped because Explorer or Windows still had them open"]})");
    EXPECT_TRUE(box.exists(cache("thumbcache_32.db")));
}

} // namespace
