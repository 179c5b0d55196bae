// The temporary-folder cleanup: which folders it picks, and the record it returns.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "cleanup/cleanup_result.hpp"
#include "cleanup/run_safe_cleanup.hpp"
#include "lib/command_table.hpp"
#include "records/json_writer.hpp"

using namespace lumivane;
using namespace lumivane::testing;

namespace {

// Writes targets as label=path; in the order gathered, then each warning in brackets after a
// space. With neither, the string is empty, which is what rows without a usable folder expect.
std::string describe(const CleanupTargets& gathered) {
    std::string out;
    for (const auto& t : gathered.targets())
        out += t.label + "=" + t.path.string() + ";";
    for (const auto& w : gathered.warnings())
        out += " [" + w + "]";
    return out;
}

// Quarters such as 0.25 and 0.75 have exact binary values, so they are true ties and show the
// rounding rule. The neighbours of 0.05 are not ties and go to the nearer tenth.
TEST(SafeCleanup, OneDecimalTiesToEven) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.0"},
        {262144, "0.2"},  // 0.25 exactly: to the even tenth
        {786432, "0.8"},  // 0.75
        {1310720, "1.2"}, // 1.25
        {3932160, "3.8"}, // 3.75
        {52428, "0.0"},   // just below 0.05
        {52429, "0.1"},   // just above 0.05 (0.05 itself is not a binary number)
        {13107200, "12.5"},
        {1536ull << 20, "1536.0"}, // never turned into GB here
        {2048ull << 20, "2048.0"},
        {~0ull, "17592186044416.0"},
    };
    // The largest count, 2^64 - 1, becomes 2^64 as a double; divided by 2^20 that is 2^44, the
    // 17592186044416.0 of the last row.
    for (const auto& c : cases)
        EXPECT_EQ(format_one_decimal(to_mb(c.bytes)), c.text) << c.bytes;
    // Dividing by a power of two only changes the exponent of the double, so the exact comparison
    // holds.
    EXPECT_EQ(to_mb(1536ull << 20), 1536.0);
    EXPECT_EQ(to_mb(1), 1.0 / 1048576); // not rounded
}

// Each row sets some of the variables and names the folders expected from them. TEMP and TMP are
// used as they stand, while LOCALAPPDATA and WINDIR get Temp added. Folders reached twice are
// listed once, under the first name and in that name's spelling.
TEST(SafeCleanup, CandidatesInOrderFirstNameWins) {
    Sandbox box;
    // Temp and TEMP must be two folders, so the test needs a file system that tells case apart.
    // The last name is a single folder with a backslash in it, not b inside a.
    for (const char* d : {"Temp", "TEMP", "Local/Temp", "Win/Temp", "a/b", "a\\b"})
        box.dir(d);
    box.dir("Local/Temp/inner");
    // Serves the row of unusable values: a path that exists but is not a folder gives no target
    // and no warning.
    box.file("a-file", 1, kOld);
    box.symlink("link-to-temp", box / "Local/Temp");
    const std::string s = box.root().string();
    const std::string temp = s + "/Temp", local = s + "/Local", win = s + "/Win";
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string targets;
    } cases[] = {
        {"all four",
         {{"TEMP", temp}, {"TMP", s + "/a/b"}, {"LOCALAPPDATA", local}, {"WINDIR", win}},
         "User Temp=" + temp + ";User TMP=" + s + "/a/b;Local AppData Temp=" + local +
             "/Temp;Windows Temp=" + win + "/Temp;"},
        {"TEMP and TMP the same", {{"TEMP", temp}, {"TMP", temp}}, "User Temp=" + temp + ";"},
        // Folders whose names differ only in case or in a "\\" are other folders here.
        {"case differs only",
         {{"TEMP", temp}, {"TMP", s + "/TEMP"}},
         "User Temp=" + temp + ";User TMP=" + s + "/TEMP;"},
        {"separator differs only",
         {{"TEMP", s + "/a/b"}, {"TMP", s + "/a\\b"}},
         "User Temp=" + s + "/a/b;User TMP=" + s + "/a\\b;"},
        {"trailing separator: two names, one folder, walked once",
         {{"TEMP", local + "/Temp/"}, {"LOCALAPPDATA", local}},
         "User Temp=" + local + "/Temp/;"},
        {"TMP unset",
         {{"TEMP", temp}, {"LOCALAPPDATA", local}, {"WINDIR", win}},
         "User Temp=" + temp + ";Local AppData Temp=" + local + "/Temp;Windows Temp=" + win + "/Temp;"},
        {"no doubled separator", {{"LOCALAPPDATA", local + "/"}}, "Local AppData Temp=" + local + "/Temp;"},
        {"link to a folder", {{"TMP", s + "/link-to-temp"}}, "User TMP=" + s + "/link-to-temp;"},
        {"a link and the folder it leads to",
         {{"TEMP", s + "/link-to-temp"}, {"LOCALAPPDATA", local}},
         "User Temp=" + s + "/link-to-temp;"},
        {"the same folder spelt with \".\" and \"..\"",
         {{"TEMP", temp}, {"TMP", s + "/a/../Temp/."}},
         "User Temp=" + temp + ";"},
        {"a folder inside another one is walked with it, whichever comes first",
         {{"TEMP", local + "/Temp/inner"}, {"TMP", s + "/a"}, {"LOCALAPPDATA", local}},
         "User TMP=" + s + "/a;Local AppData Temp=" + local + "/Temp;"},
        {"unusable values",
         {{"TEMP", s + "/missing"}, {"TMP", s + "/a-file"}, {"LOCALAPPDATA", ""}, {"WINDIR", s + "/\xFF"}},
         ""},
        {"nothing set", {}, ""},
    };
    for (const auto& c : cases) {
        // Variables a row leaves out are unset, so nothing leaks in from the machine or the row
        // before. The old values return at the end of each pass.
        ScopedFolderEnv env(c.env);
        EXPECT_EQ(describe(gather_cleanup_targets()), c.targets) << c.what;
    }
}

// Folders that exist but must not be cleaned: each is left out and a warning names the variable,
// its value as given and the reason. A link is judged by where it leads, and the warning then
// shows both paths.
TEST(SafeCleanup, RefusedFoldersAreSkippedAndNamed) {
    Sandbox box;
    box.dir("home/ann");
    box.dir("Local/Temp");
    box.dir("Win/Temp");
    // A link to the real root of the machine. This test only gathers targets and must not run a
    // cleanup on them.
    box.symlink("link-to-root", "/");
    box.symlink("link-to-home", box / "home/ann");
    const std::string s = box.root().string();
    const std::string local = s + "/Local";
    // Going up from the root stays at the root, so the row with many \"..\" parts works as long as
    // it has at least as many of them as the sandbox is deep. In the last row the Windows and
    // LOCALAPPDATA folders are refused themselves, yet the Temp folders inside them are taken.
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string gathered;
    } cases[] = {
        {"a relative folder", {{"TEMP", "."}}, R"( [TEMP was skipped: "." is not an absolute path])"},
        {"the root", {{"TMP", "/"}}, R"( [TMP was skipped: "/" is the root of a drive or file system])"},
        {"the root spelt otherwise",
         {{"TEMP", s + "/../../../../../../../../../../.."}},
         " [TEMP was skipped: \"" + s +
             "/../../../../../../../../../../..\" is the root of a drive or file system]"},
        {"a link to the root",
         {{"TEMP", s + "/link-to-root"}},
         " [TEMP was skipped: \"" + s +
             "/link-to-root\" leads to /, which is the root of a drive or file system]"},
        {"the home folder",
         {{"TEMP", s + "/home/ann/"}, {"HOME", s + "/home/ann"}},
         " [TEMP was skipped: \"" + s + "/home/ann/\" is the user's home folder]"},
        {"a link to the home folder",
         {{"TMP", s + "/link-to-home"}, {"HOME", s + "/home/ann"}},
         " [TMP was skipped: \"" + s + "/link-to-home\" leads to " + s +
             "/home/ann, which is the user's home folder]"},
        {"a folder that holds the home folder",
         {{"TEMP", s + "/home"}, {"HOME", s + "/home/ann"}},
         " [TEMP was skipped: \"" + s + "/home\" contains the user's home folder]"},
        {"the Windows folder, with the others still taken",
         {{"TEMP", s + "/Win"}, {"TMP", s}, {"LOCALAPPDATA", local}, {"WINDIR", s + "/Win"}},
         "Local AppData Temp=" + local + "/Temp;Windows Temp=" + s + "/Win/Temp; [TEMP was skipped: \"" + s +
             "/Win\" is the Windows folder] [TMP was skipped: \"" + s + "\" contains LOCALAPPDATA]"},
    };
    // HOME is changed only by rows that name it; in the others it keeps the value of the test
    // process.
    for (const auto& c : cases) {
        ScopedFolderEnv env(c.env);
        EXPECT_EQ(describe(gather_cleanup_targets()), c.gathered) << c.what;
    }
}

TEST(SafeCleanup, ARelativeTempNeverCleansTheCurrentFolder) {
    // TEMP=. started from a project folder: its old files stay, and the record says why.
    Sandbox box;
    // Old enough to be removed, so only the refusal of the relative path keeps these files in
    // place.
    box.file("project/main.c", 100, kOld);
    box.file("project/src/old.h", 50, kOld);
    box.age_dirs_below("project", kOld);
    // The current folder belongs to the whole process, so it is saved here and put back after the
    // run, before the sandbox is deleted.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(box / "project");
    // src/.. is the project folder again in another spelling, and just as relative.
    ScopedFolderEnv env({{"TEMP", "."}, {"TMP", "src/.."}});
    const auto result = run_safe_cleanup();
    std::filesystem::current_path(cwd);
    // The general warning comes first, then one for each refused variable, TEMP before TMP.
    EXPECT_EQ(
        json::encode(result),
        R"({"success":false,"summary":"No cleanup targets were found on this system","deleted_files":0,)"
        R"("deleted_dirs":0,"skipped_entries":0,"freed_bytes":0,"freed_mb":0.0,"targets":[],)"
        R"("warnings":["LumiVane could not find any temp folders to clean",)"
        R"("TEMP was skipped: \".\" is not an absolute path",)"
        R"("TMP was skipped: \"src/..\" is not an absolute path"]})");
    EXPECT_EQ(box.names("project"), (std::vector<std::string>{"main.c", "src"}));
    EXPECT_TRUE(box.exists("project/src/old.h"));
}

// Temp gives 1000 bytes and Local/Temp 261144, together 262144, which is exactly 0.25 MB. The
// summary shows it as 0.2, a tie rounded to even, while freed_mb keeps 0.25.
TEST(SafeCleanup, WalksEachFolderOnceAndTotals) {
    Sandbox box;
    box.file("Temp/old.log", 1000, kOld);
    box.file("Temp/fresh.log", 10, kYoung);
    box.dir("Temp/old-empty");
    box.file("Local/Temp/cache/blob", 262144 - 1000, kOld);
    // Done after the files are made, because creating an entry refreshes the time of its folder.
    // Without it old-empty would be too recent to go.
    box.age_dirs_below("Temp", kOld);
    box.age_dirs_below("Local/Temp", kOld);
    const std::string s = box.root().string();
    // TMP repeats TEMP, so the record must show two targets, not three, and count the old file
    // once.
    ScopedFolderEnv env({{"TEMP", s + "/Temp"}, {"TMP", s + "/Temp"}, {"LOCALAPPDATA", s + "/Local"}});

    // Through the table, as the window calls it.
    auto answer = command_table().handle("run_safe_cleanup", Payload{nlohmann::json::object()});
    // These two stop the test on failure, since the answer is read through the pointer below.
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->ok());
    // The two skips are fresh.log and the folder cache, one in each target.
    EXPECT_EQ(
        answer->json,
        R"({"success":true,"summary":"Cleanup finished: removed 2 files and 1 folders, freed 0.2 MB",)"
        R"("deleted_files":2,"deleted_dirs":1,"skipped_entries":2,"freed_bytes":262144,"freed_mb":0.25,)"
        R"("targets":[{"label":"User Temp","path":")" +
            s +
            R"(/Temp","deleted_files":1,"deleted_dirs":1,)"
            R"("skipped_entries":1,"freed_bytes":1000},{"label":"Local AppData Temp","path":")" +
            s +
            R"(/Local/Temp","deleted_files":1,"deleted_dirs":0,"skipped_entries":1,"freed_bytes":261144}],)"
            R"("warnings":["Some files were skipped because they were in use, protected, or too recent"]})");
    EXPECT_TRUE(box.exists("Temp/fresh.log"));
    EXPECT_TRUE(box.exists("Temp"));
    EXPECT_TRUE(box.exists("Local/Temp/cache")); // emptied by this run, so too recent until the next

    // Nothing left to remove, nothing skipped: no warning.
    std::filesystem::remove(box / "Temp/fresh.log");
    // Taken away by hand because its time is fresh from the first run; left there, it would be
    // skipped again and bring the warning back.
    std::filesystem::remove(box / "Local/Temp/cache");
    const auto again = run_safe_cleanup();
    EXPECT_EQ(again.summary, "Cleanup finished: removed 0 files and 0 folders, freed 0.0 MB");
    EXPECT_TRUE(again.warnings.empty());
    // Folders with nothing to remove are still listed as targets.
    EXPECT_EQ(again.targets.size(), 2u);
}

// A folder that does not exist is dropped silently: the record has the general warning but, unlike
// for a refused folder, none that names TEMP.
TEST(SafeCleanup, NoTargetRecord) {
    Sandbox box;
    ScopedFolderEnv env({{"TEMP", (box / "missing").string()}});
    EXPECT_EQ(
        json::encode(run_safe_cleanup()),
        R"({"success":false,"summary":"No cleanup targets were found on this system","deleted_files":0,)"
        R"("deleted_dirs":0,"skipped_entries":0,"freed_bytes":0,"freed_mb":0.0,"targets":[],)"
        R"("warnings":["LumiVane could not find any temp folders to clean"]})");
}

// One of two targets cannot be opened. The run still succeeds, cleans the other, and counts the
// closed folder as a single skip, whatever it holds.
TEST(SafeCleanup, AFolderThatCannotBeListedIsOneSkip) {
    Sandbox box;
    box.file("Temp/old", 3, kOld);
    box.file("Win/Temp/secret", 5, kOld);
    box.age_dirs_below("Temp", kOld);
    // Gives Temp to the user the cleanup will run as, who could not delete from root's folder. It
    // also opens the sandbox's own folder to that user.
    box.hand_over("Temp");
    ::chmod((box / "Win").c_str(), 0755);
    ::chmod((box / "Win/Temp").c_str(), 0700); // stays root's when running as root
    // Here the user running the test owns the folder, and mode 0700 would still let them list it.
    if (::geteuid() != 0)
        ::chmod((box / "Win/Temp").c_str(), 0);
    const std::string s = box.root().string();
    ScopedFolderEnv env({{"TEMP", s + "/Temp"}, {"WINDIR", s + "/Win"}});

    // Under root this runs in a child process and only a string comes back, so the record is
    // encoded inside the call.
    const auto json = as_unprivileged([] { return json::encode(run_safe_cleanup()); });
    // 3 bytes divided by 1048576 give the 2.86102294921875e-6 of freed_mb, which the summary
    // rounds to 0.0.
    EXPECT_EQ(
        json,
        R"({"success":true,"summary":"Cleanup finished: removed 1 files and 0 folders, freed 0.0 MB",)"
        R"("deleted_files":1,"deleted_dirs":0,"skipped_entries":1,"freed_bytes":3,)"
        R"("freed_mb":2.86102294921875e-6,"targets":[{"label":"User Temp","path":")" +
            s +
            R"(/Temp","deleted_files":1,"deleted_dirs":0,"skipped_entries":0,"freed_bytes":3},)"
            R"({"label":"Windows Temp","path":")" +
            s +
            R"(/Win/Temp","deleted_files":0,)"
            R"("deleted_dirs":0,"skipped_entries":1,"freed_bytes":0}],)"
            R"("warnings":["Some files were skipped because they were in use, protected, or too recent"]})");
    EXPECT_TRUE(box.exists("Win/Temp/secret"));
}

} // namespace
