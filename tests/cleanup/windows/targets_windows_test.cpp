// The temporary-folder cleanup's folders on Windows: one folder however it is spelt, and never a
// drive root, the Windows folder or the user's own folders.
#include <windows.h>

#include <gtest/gtest.h>

#include "../sandbox.hpp"
#include "cleanup/run_safe_cleanup.hpp"
#include "platform/paths.hpp"

using namespace lumivane;
using namespace lumivane::testing;

namespace {

// Checks which folders the cleanup gathers from the environment and which it refuses, on real
// folders in a sandbox. Each case sets the variables through ScopedFolderEnv, gathers the targets
// and compares them, flattened to one string by describe, with the exact text expected. Targets
// come first as "label=path;" and warnings follow in brackets, so order and wording both count. A
// second test runs the whole cleanup to show that a relative TEMP deletes nothing.
std::string describe(const CleanupTargets& gathered) {
    std::string out;
    for (const auto& t : gathered.targets())
        out += t.label + "=" + platform::path_to_utf8(t.path) + ";";
    for (const auto& w : gathered.warnings())
        out += " [" + w + "]";
    return out;
}

// Gives an empty string when no folder has that description, which the test asserts against before
// using the result.
std::string system_folder(const char* what) {
    for (const auto& folder : platform::system_folders())
        if (folder.what == what)
            return platform::path_to_utf8(folder.path);
    return "";
}

TEST(SafeCleanupWindows, OneFolderHoweverSpeltAndNoForbiddenFolder) {
    Sandbox box;
    for (const char* d : {"Temp/inner", "Local/Temp", "Win/Temp"})
        box.dir(d);
    const std::string s = platform::path_to_utf8(box.root());
    std::string lower = s;
    // Only ASCII letters are lowered, and backslashes become slashes: "C:\Tmp" turns into
    // "c:/tmp". Other bytes, such as those of UTF-8 letters, stay as they are.
    for (char& c : lower)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c == '\\' ? '/' : c;
    const std::string temp = s + "\\Temp", local = s + "\\Local", win = s + "\\Win";
    const std::string windows = system_folder("the Windows folder");
    const std::string profile = system_folder("the user's profile folder");
    // With an empty result, windows + "." would be just "." and the case would test a relative
    // path instead.
    ASSERT_FALSE(windows.empty());
    ASSERT_FALSE(profile.empty());
    // Expected paths keep the spelling of the variable that won: TEMP is reported with its
    // trailing separator, and when TEMP lies inside TMP only the outer folder remains. The Windows
    // folder is also tried with a final dot, which the system drops from a name.
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string gathered;
    } cases[] = {
        {"case and separators differ", {{"TEMP", temp}, {"TMP", lower + "/temp"}}, "User Temp=" + temp + ";"},
        {"a trailing separator",
         {{"TEMP", local + "\\Temp\\"}, {"LOCALAPPDATA", local}},
         "User Temp=" + local + "\\Temp\\;"},
        {"a folder inside another one",
         {{"TEMP", temp + "\\inner"}, {"TMP", temp}},
         "User TMP=" + temp + ";"},
        {"relative",
         {{"TEMP", "."}, {"TMP", "Temp"}},
         R"( [TEMP was skipped: "." is not an absolute path] [TMP was skipped: "Temp" is not an absolute path])"},
        {"a drive root",
         {{"TEMP", "C:\\"}, {"TMP", "c:/"}},
         R"( [TEMP was skipped: "C:\" is the root of a drive or file system])"
         R"( [TMP was skipped: "c:/" is the root of a drive or file system])"},
        {"WINDIR itself, its Temp still taken",
         {{"TEMP", win}, {"WINDIR", win}},
         "Windows Temp=" + win + "\\Temp; [TEMP was skipped: \"" + win + "\" is the Windows folder]"},
        {"the system's Windows folder, whatever WINDIR says",
         {{"TEMP", windows + "."}},
         " [TEMP was skipped: \"" + windows + ".\" is the Windows folder]"},
        {"the profile folder",
         {{"TMP", profile + "\\"}},
         " [TMP was skipped: \"" + profile + "\\\" is the user's profile folder]"},
        {"a folder holding LOCALAPPDATA",
         {{"TEMP", s}, {"LOCALAPPDATA", local}},
         "Local AppData Temp=" + local + "\\Temp; [TEMP was skipped: \"" + s + "\" contains LOCALAPPDATA]"},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so variables set by one case are put back before the next.
        ScopedFolderEnv env(c.env);
        EXPECT_EQ(describe(gather_cleanup_targets()), c.gathered) << c.what;
    }
}

TEST(SafeCleanupWindows, ARelativeTempNeverCleansTheCurrentFolder) {
    Sandbox box;
    box.file("project/main.c", 100, kOld);
    // Making the file refreshed its folder's time. Both are now old, so age alone would not keep
    // them if the walk reached them.
    box.age_dirs_below("project", kOld);
    const auto cwd = std::filesystem::current_path();
    // From here "." means the project folder, the one that would be lost if TEMP were resolved
    // against the current folder.
    std::filesystem::current_path(box / "project");
    ScopedFolderEnv env(std::map<std::string, std::string>{{"TEMP", "."}});
    const auto result = run_safe_cleanup();
    // Restored before the checks and before box goes, since Windows does not remove a folder that
    // is a process's current one.
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.warnings.back(), R"(TEMP was skipped: "." is not an absolute path)");
    EXPECT_TRUE(box.exists("project/main.c"));
}

} // namespace
