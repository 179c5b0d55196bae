// The `reg` stand-in run as a program: its output bytes, exit codes, state files and locking.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "../startup/standin_env.hpp"
#include "run_tool.hpp"

using namespace lumivane::testkit;

namespace {

// Tests pass the short root name and expect the long one back, since the tool prints the full root
// name whichever form it was given.
const std::string kRun = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRunLong = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kDone = "The operation completed successfully.\r\n";
const std::string kNotFound = "ERROR: The system was unable to find the specified registry key or value.\r\n";

class RegStandin : public ::testing::Test {
protected:
    // Keeps both hives below this test's scratch folder. Tests about the default locations must
    // unset this variable first, because it takes precedence over the others.
    RegStandin() { env.set("LUMIVANE_STANDIN_DIR", (scratch.path() / "state").string()); }

    ToolResult reg(const std::vector<std::string>& arguments, const ToolOptions& options = {}) {
        return run_tool(scratch, "reg", arguments, options);
    }
    // Returns void because the ASSERT macros leave the function with a plain return.
    void add(const std::string& key, const std::string& name, const std::string& type,
             const std::string& data) {
        // /f suppresses the overwrite question; standard input is an empty file here, so there
        // would be no answer to read.
        auto result = reg({"add", key, "/v", name, "/t", type, "/d", data, "/f"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        ASSERT_EQ(result.out, kDone);
    }

    TempDir scratch;
    ScopedEnv env;
};

TEST_F(RegStandin, QueryPrintsTheToolsLayout) {
    // The Run key is there even before anything was stored: exit code 0, not the 1 of an unknown
    // key. With no values and no subkeys to show, even the key's header line is left out.
    auto empty = reg({"query", kRun});
    EXPECT_EQ(empty.exit_code, 0);
    EXPECT_EQ(empty.out, "\r\n");

    add(kRun, "Alpha", "REG_SZ", "C:\\a.exe");
    add(kRun, "Beta Tool", "REG_EXPAND_SZ", "...");
    // Four spaces go before the name and between name, type and data. A blank line opens the
    // output and another closes it.
    const std::string listing = "\r\n" + kRunLong +
                                "\r\n    Alpha    REG_SZ    C:\\a.exe\r\n"
                                "    Beta Tool    REG_EXPAND_SZ    ...\r\n\r\n";
    EXPECT_EQ(reg({"query", kRun}).out, listing);
    // Verb and root are matched without regard to case, and the root is printed in capitals
    // however it was typed.
    EXPECT_EQ(
        reg({"QUERY", "hkey_current_user\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"}).out,
        "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n    Alpha    REG_SZ    "
        "C:\\a.exe\r\n    Beta Tool    REG_EXPAND_SZ    ...\r\n\r\n");

    // The lookup ignores case, but the output shows the name as it was stored, not as it was asked
    // for.
    auto one = reg({"query", kRun, "/V", "beta tool"});
    EXPECT_EQ(one.exit_code, 0);
    EXPECT_EQ(one.out, "\r\n" + kRunLong + "\r\n    Beta Tool    REG_EXPAND_SZ    ...\r\n\r\n");
    EXPECT_EQ(one.err, "");
}

TEST_F(RegStandin, AddCreatesKeysOverwritesInPlaceAndDeletes) {
    add("HKLM\\Software\\LumiVane\\StartupDisabled", "X", "REG_SZ", "x  y ");
    // The data is given in decimal and listed in hexadecimal: 26 is 1 * 16 + 10, so 0x1a.
    add("HKLM\\Software\\LumiVane", "Own", "REG_DWORD", "26");
    // A key's own values come first, then its direct subkeys as full paths. The subkey's value X
    // is not shown, because the query does not descend.
    EXPECT_EQ(reg({"query", "HKLM\\Software\\LumiVane"}).out,
              "\r\nHKEY_LOCAL_MACHINE\\Software\\LumiVane\r\n    Own    REG_DWORD    0x1a\r\n"
              "HKEY_LOCAL_MACHINE\\Software\\LumiVane\\StartupDisabled\r\n\r\n");
    // The user hive is another file.
    EXPECT_EQ(reg({"query", "HKCU\\Software\\LumiVane"}).exit_code, 1);

    // Two values are needed to see the position: if the overwrite removed A and appended it again,
    // B would be listed first.
    add(kRun, "A", "REG_SZ", "1");
    add(kRun, "B", "REG_SZ", "2");
    add(kRun, "a", "REG_SZ", "3"); // same value, other case: overwritten where it stands
    EXPECT_EQ(reg({"query", kRun}).out,
              "\r\n" + kRunLong + "\r\n    A    REG_SZ    3\r\n    B    REG_SZ    2\r\n\r\n");

    // Without /f the tool asks first.
    auto declined = reg({"add", kRun, "/v", "B", "/d", "9"}, {"n\n", false});
    EXPECT_EQ(declined.exit_code, 1);
    // The whole word "yes" is accepted as consent. No /t is given, and the query below shows that
    // the type then is REG_SZ.
    auto accepted = reg({"add", kRun, "/v", "B", "/d", "9"}, {"yes\n", false});
    EXPECT_EQ(accepted.exit_code, 0);
    EXPECT_EQ(reg({"query", kRun, "/v", "B"}).out, "\r\n" + kRunLong + "\r\n    B    REG_SZ    9\r\n\r\n");

    auto deleted = reg({"delete", kRun, "/v", "A", "/f"});
    EXPECT_EQ(deleted.exit_code, 0);
    EXPECT_EQ(deleted.out, kDone);
    EXPECT_EQ(reg({"query", kRun, "/v", "A"}).exit_code, 1);
    // Without /v the key itself is deleted along with everything below it, which the query for its
    // subkey confirms.
    EXPECT_EQ(reg({"delete", "HKLM\\Software\\LumiVane", "/f"}).exit_code, 0);
    EXPECT_EQ(reg({"query", "HKLM\\Software\\LumiVane\\StartupDisabled"}).exit_code, 1);
}

TEST_F(RegStandin, FailuresExitOneWithAnErrorLine) {
    // Gives the key some content, so that the listing after the loop can show a change made by a
    // failing call.
    add(kRun, "Present", "REG_SZ", "p");
    // The usage hint depends on how far parsing got. With no verb or an unknown one such as "copy"
    // it names plain REG; once the verb is known it names that verb, as in REG QUERY. Bad key
    // names get the plain hint even under "add", and a non-numeric REG_DWORD gets a line about /d
    // instead.
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{"query", "HKCU\\Software\\Nope"}, kNotFound},
        {{"query", kRun, "/v", "Absent"}, kNotFound},
        {{"delete", kRun, "/v", "Absent", "/f"}, kNotFound},
        {{"delete", "HKCU\\Software\\Nope", "/f"}, kNotFound},
        {{}, "ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n"},
        {{"copy", kRun}, "ERROR: Invalid syntax.\r\nType \"REG /?\" for usage.\r\n"},
        {{"query"}, "ERROR: Invalid syntax.\r\nType \"REG QUERY /?\" for usage.\r\n"},
        {{"query", kRun, "/v"}, "ERROR: Invalid syntax.\r\nType \"REG QUERY /?\" for usage.\r\n"},
        {{"query", kRun, "/v", "a", "/v", "b"},
         "ERROR: Invalid syntax.\r\nType \"REG QUERY /?\" for usage.\r\n"},
        {{"query", kRun, "/t", "REG_SZ"}, "ERROR: Invalid syntax.\r\nType \"REG QUERY /?\" for usage.\r\n"},
        {{"delete", kRun, "/v", "Present", "/x"},
         "ERROR: Invalid syntax.\r\nType \"REG DELETE /?\" for usage.\r\n"},
        {{"add", "HKCR\\Software\\X", "/f"}, "ERROR: Invalid key name.\r\nType \"REG /?\" for usage.\r\n"},
        {{"add", "HKCU\\Software\\\\X", "/f"}, "ERROR: Invalid key name.\r\nType \"REG /?\" for usage.\r\n"},
        {{"add", kRun, "/v", "N", "/t", "REG_DWORD", "/d", "ten", "/f"},
         "ERROR: Invalid syntax.\r\nSpecify valid numeric value for '/d'.\r\n"},
        {{"add", kRun, "/v", "N", "/t", "REG_TEXT", "/d", "x", "/f"},
         "ERROR: Invalid syntax.\r\nType \"REG ADD /?\" for usage.\r\n"},
    };
    for (const auto& c : cases) {
        auto result = reg(c.arguments);
        // One case has no arguments at all, so the first element may be read only after the check
        // for empty.
        std::string shown = c.arguments.empty() ? "(none)" : c.arguments[0] + " ...";
        EXPECT_EQ(result.exit_code, 1) << shown;
        EXPECT_EQ(result.err, c.err) << shown;
        EXPECT_EQ(result.out, "") << shown;
    }
    // None of them changed anything.
    EXPECT_EQ(reg({"query", kRun}).out, "\r\n" + kRunLong + "\r\n    Present    REG_SZ    p\r\n\r\n");
}

TEST_F(RegStandin, ConcurrentWritersLoseNothing) {
    std::vector<StartedTool> running;
    // All 24 processes are started before the first is waited for, so that their read, change and
    // replace steps can overlap. A writer that read the hive before holding the lock could put
    // back a copy without a value another had just added.
    for (int i = 0; i < 24; ++i)
        running.push_back(
            start_tool(scratch, "reg", {"add", kRun, "/v", "V" + std::to_string(i), "/d", "d", "/f"}));
    // Every writer must have ended before the listing is taken, or a value still on its way would
    // count as lost.
    for (const auto& tool : running)
        EXPECT_EQ(wait_tool(tool).exit_code, 0);
    std::string listing = reg({"query", kRun}).out;
    // The spaces on both sides of the name keep V1 from being found inside the rows of V10 to V19.
    for (int i = 0; i < 24; ++i)
        EXPECT_NE(listing.find("    V" + std::to_string(i) + "    REG_SZ    d\r\n"), std::string::npos) << i;
}

TEST_F(RegStandin, DamagedStateIsReportedAndLeftAlone) {
    std::filesystem::create_directories(scratch.path() / "state");
    // The text lacks the "lumivane-standin-hive 1" line that the valid hives in these tests begin
    // with.
    std::ofstream(scratch.path() / "state" / "hkcu.hive") << "not a hive";
    auto result = reg({"add", kRun, "/v", "X", "/d", "x", "/f"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("ERROR: The registry state file ")) << result.err;
    // An add normally rewrites the hive, so the unchanged bytes show that the failure came before
    // any replacement.
    EXPECT_EQ(slurp(scratch.path() / "state" / "hkcu.hive"), "not a hive");
}

TEST_F(RegStandin, StateFilesThatAreNoRegularFileAreRefusedWithoutBlocking) {
    const auto state = scratch.path() / "state";
    const auto hive = state / "hkcu.hive";
    std::filesystem::create_directories(state);
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string err_part;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0); }, "is not a regular file."},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", hive); },
         "is not a regular file."},
        {"a folder", [&] { std::filesystem::create_directory(hive); }, "is not a regular file."},
        {"a file above the size cap",
         [&] {
             // The valid first line leaves the size as the only reason for refusal. Growing the
             // file to 64 * 1024 * 1024 + 1 bytes puts it one byte over kMaxStateSize without
             // writing the data out.
             std::ofstream(hive) << "lumivane-standin-hive 1\n";
             std::filesystem::resize_file(hive, 64 * 1024 * 1024 + 1);
         },
         "is too large."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left, including the folder. A symbolic link is removed
        // itself, so /dev/zero is not touched.
        std::filesystem::remove_all(hive);
        c.make();
        // A stuck open or read would hang here; the refusal is immediate.
        for (const auto& arguments :
             std::vector<std::vector<std::string>>{{"query", kRun},
                                                   {"add", kRun, "/v", "X", "/d", "x", "/f"},
                                                   {"delete", kRun, "/v", "X", "/f"}}) {
            auto result = reg(arguments);
            EXPECT_EQ(result.exit_code, 1) << arguments[0];
            // This is the wording of read_state, with "ERROR: " put in front; the refusal comes
            // before the content is parsed as a hive.
            EXPECT_TRUE(result.err.starts_with("ERROR: The state file " + hive.string() + " "));
            EXPECT_NE(result.err.find(c.err_part), std::string::npos) << result.err;
        }
        // Never replaced by a fresh hive.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(hive)) &&
                     std::filesystem::file_size(hive) < 1024);
    }
}

TEST_F(RegStandin, DeepKeysAreRefusedNotRecursedInto) {
    const auto hive = scratch.path() / "state" / "hkcu.hive";
    std::filesystem::create_directories(hive.parent_path());
    // Builds a path of the given number of levels: deep(3) is D\D\D. The hive file writes each
    // backslash twice, so text meant for the file passes a doubled separator.
    auto deep = [](std::size_t levels, std::string_view separator = "\\") {
        std::string path = "D";
        for (std::size_t i = 1; i < levels; ++i)
            path += std::string(separator) + "D";
        return path;
    };
    // One line naming a key 200,000 levels deep (in the file's escaped form), without its parents:
    // damage, reported as such.
    const std::string damaged = "lumivane-standin-hive 1\nK\t" + deep(200000, "\\\\") + "\n";
    std::ofstream(hive, std::ios::binary) << damaged;
    auto result = reg({"query", "HKCU\\D"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("ERROR: The registry state file ")) << result.err.substr(0, 200);
    EXPECT_EQ(reg({"add", kRun, "/v", "X", "/d", "x", "/f"}).exit_code, 1);
    // The add above had to fail without replacing the file, so the damaged line is still there
    // byte for byte.
    EXPECT_EQ(slurp(hive), damaged);

    // Through the command line: 512 levels are a key like any other, one more is no key name.
    std::filesystem::remove(hive);
    EXPECT_EQ(reg({"add", "HKCU\\" + deep(512), "/f"}).exit_code, 0);
    // Only the subkey's path is printed, as the queried key has no values and so no header. That
    // it is found at all shows that the add created the parents too. The root does not count as a
    // level.
    EXPECT_EQ(reg({"query", "HKCU\\" + deep(511)}).out, "\r\nHKEY_CURRENT_USER\\" + deep(512) + "\r\n\r\n");
    auto too_deep = reg({"add", "HKCU\\" + deep(513), "/f"});
    EXPECT_EQ(too_deep.exit_code, 1);
    EXPECT_EQ(too_deep.err, "ERROR: Invalid key name.\r\nType \"REG /?\" for usage.\r\n");
    // A key that follows its parent but lies too deep is damage as well.
    const std::string too_deep_file = slurp(hive) + "K\t" + deep(513, "\\\\") + "\n";
    // The old content was already copied into the string above, which matters because this open
    // empties the file.
    std::ofstream(hive, std::ios::binary) << too_deep_file;
    EXPECT_EQ(reg({"query", "HKCU\\" + deep(512)}).exit_code, 1);
    EXPECT_EQ(slurp(hive), too_deep_file);
}

TEST_F(RegStandin, FiftyThousandValuesListInLinearTime) {
    const auto hive = scratch.path() / "state" / "hkcu.hive";
    std::filesystem::create_directories(hive.parent_path());
    // A K line names a key and the V lines after it are its values, with tabs between the fields.
    // Parents must come before their children, so the path to Run is written out level by level.
    std::string text =
        "lumivane-standin-hive 1\nK\tSoftware\nK\tSoftware\\\\Microsoft\n"
        "K\tSoftware\\\\Microsoft\\\\Windows\nK\tSoftware\\\\Microsoft\\\\Windows\\\\CurrentVersion\n"
        "K\tSoftware\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\n";
    constexpr int kValues = 50000;
    // For i = 7 this gives the fields Value7, REG_SZ and C:\p7.exe, with the backslash doubled in
    // the file.
    for (int i = 0; i < kValues; ++i)
        text += "V\tValue" + std::to_string(i) + "\tREG_SZ\tC:\\\\p" + std::to_string(i) + ".exe\n";
    std::ofstream(hive, std::ios::binary) << text;

    const auto start = std::chrono::steady_clock::now();
    // Only this call lies between the two clock readings; the add below is not timed.
    auto listing = reg({"query", kRun});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Aims at the last value in the file, and in other case. The query further down shows the new
    // data under the stored spelling Value49999.
    auto added = reg({"add", kRun, "/v", "value49999", "/d", "last", "/f"});
    EXPECT_EQ(listing.exit_code, 0);
    // The 3 extra line ends are the opening blank line, the key's header and the closing blank
    // line, 50003 in all.
    EXPECT_EQ(std::count(listing.out.begin(), listing.out.end(), '\n'), kValues + 3);
    EXPECT_NE(listing.out.find("    Value49999    REG_SZ    C:\\p49999.exe\r\n"), std::string::npos);
    EXPECT_EQ(added.exit_code, 0);
    EXPECT_EQ(reg({"query", kRun, "/v", "VALUE49999"}).out,
              "\r\n" + kRunLong + "\r\n    Value49999    REG_SZ    last\r\n\r\n");
    // With a linear scan per value (about 1.25 billion name comparisons) this listing took about two
    // minutes in a debug build and 7.5 s optimised; with hash lookups it takes well under a second,
    // so a busy machine or a sanitizer build stays far below this bound.
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST_F(RegStandin, StateLocationsWithoutTheOverride) {
    // While the override is set, user_state_dir looks at neither XDG_DATA_HOME nor HOME.
    env.unset("LUMIVANE_STANDIN_DIR");
    env.set("XDG_DATA_HOME", (scratch.path() / "data").string());
    add(kRun, "Mine", "REG_SZ", "m");
    EXPECT_NE(slurp(scratch.path() / "data" / "lumivane-standins" / "hkcu.hive").find("Mine"),
              std::string::npos);

    // XDG_DATA_HOME is tried before HOME, so it has to go before the HOME fallback can be reached.
    env.unset("XDG_DATA_HOME");
    env.set("HOME", (scratch.path() / "home").string());
    add(kRun, "Other", "REG_SZ", "o");
    EXPECT_NE(
        slurp(scratch.path() / "home" / ".local" / "share" / "lumivane-standins" / "hkcu.hive").find("Other"),
        std::string::npos);
}

TEST_F(RegStandin, WithoutAnyUserDataFolderTheUserHiveIsRefused) {
    env.unset("LUMIVANE_STANDIN_DIR");
    env.unset("XDG_DATA_HOME");
    env.unset("HOME");
    const std::string refusal = "ERROR: The user's data folder is unknown: set HOME, XDG_DATA_HOME or "
                                "LUMIVANE_STANDIN_DIR to say where the user's state is kept.\r\n";
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"query", kRun}, {"add", kRun, "/v", "X", "/d", "x", "/f"}, {"delete", kRun, "/v", "X", "/f"}}) {
        auto result = reg(arguments);
        EXPECT_EQ(result.exit_code, 1) << arguments[0];
        EXPECT_EQ(result.err, refusal) << arguments[0];
    }
    // env_dir treats an empty variable like an unset one; otherwise the state path would become
    // relative to the current folder.
    env.set("HOME", "");
    EXPECT_EQ(reg({"query", kRun}).err, refusal) << "an empty HOME names no folder";
    auto power = run_tool(scratch, "powercfg", {"/getactivescheme"});
    EXPECT_EQ(power.exit_code, 1);
    // Same failure text as for reg, but powercfg prints it without the "ERROR: " prefix.
    EXPECT_EQ(power.err,
              "The user's data folder is unknown: set HOME, XDG_DATA_HOME or LUMIVANE_STANDIN_DIR to "
              "say where the user's state is kept.\r\n");
}

TEST_F(RegStandin, MachineWritesOfAStandardUserAreDenied) {
    // A machine hive that exists and that everyone may read.
    add("HKLM\\Software\\Vendor", "Shared", "REG_SZ", "s");
    // No input, and as_nobody set.
    ToolOptions standard_user{"", true};
    // Reading works for another user because replace_file gives the new hive mode 0644; mkostemp
    // alone would leave it readable by its owner only.
    auto read = reg({"query", "HKLM\\Software\\Vendor", "/v", "Shared"}, standard_user);
    EXPECT_EQ(read.exit_code, 0) << read.err;
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"add", "HKLM\\Software\\Vendor", "/v", "New", "/d", "n", "/f"},
             {"delete", "HKLM\\Software\\Vendor", "/v", "Shared", "/f"}}) {
        auto denied = reg(arguments, standard_user);
        EXPECT_EQ(denied.exit_code, 1);
        // The state code turns EACCES, EPERM and EROFS alike into this one message.
        EXPECT_EQ(denied.err, "ERROR: Access is denied.\r\n");
    }
    // Asked again without the restricted user: Shared survived the delete and New was not added.
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Vendor"}).out,
              "\r\nHKEY_LOCAL_MACHINE\\Software\\Vendor\r\n    Shared    REG_SZ    s\r\n\r\n");

    // The system folder of the machine hive, where only an administrator may write.
    env.unset("LUMIVANE_STANDIN_DIR");
    // Changes nothing for HKLM: machine_state_dir heeds only the override and otherwise returns
    // /var/lib/lumivane.
    env.set("XDG_DATA_HOME", (scratch.path() / "data").string());
    auto system = reg({"add", "HKLM\\Software\\Vendor", "/v", "New", "/d", "n", "/f"}, standard_user);
    EXPECT_EQ(system.exit_code, 1);
    EXPECT_EQ(system.err, "ERROR: Access is denied.\r\n");
}

} // namespace
