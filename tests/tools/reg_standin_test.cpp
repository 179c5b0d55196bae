// The `reg` stand-in run as a program: its output bytes, exit codes, state files and locking.
#include <gtest/gtest.h>

#include "../startup/standin_env.hpp"
#include "run_tool.hpp"

using namespace lumivane::testkit;

namespace {

const std::string kRun = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kRunLong = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kDone = "The operation completed successfully.\r\n";
const std::string kNotFound = "ERROR: The system was unable to find the specified registry key or value.\r\n";

class RegStandin : public ::testing::Test {
protected:
    RegStandin() { env.set("LUMIVANE_STANDIN_DIR", (scratch.path() / "state").string()); }

    ToolResult reg(const std::vector<std::string>& arguments, const ToolOptions& options = {}) {
        return run_tool(scratch, "reg", arguments, options);
    }
    void add(const std::string& key, const std::string& name, const std::string& type,
             const std::string& data) {
        auto result = reg({"add", key, "/v", name, "/t", type, "/d", data, "/f"});
        ASSERT_EQ(result.exit_code, 0) << result.err;
        ASSERT_EQ(result.out, kDone);
    }

    TempDir scratch;
    ScopedEnv env;
};

TEST_F(RegStandin, QueryPrintsTheToolsLayout) {
    auto empty = reg({"query", kRun});
    EXPECT_EQ(empty.exit_code, 0);
    EXPECT_EQ(empty.out, "\r\n");

    add(kRun, "Alpha", "REG_SZ", "C:\\a.exe");
    add(kRun, "Beta Tool", "REG_EXPAND_SZ", "...");
    const std::string listing = "\r\n" + kRunLong +
                                "\r\n    Alpha    REG_SZ    C:\\a.exe\r\n"
                                "    Beta Tool    REG_EXPAND_SZ    ...\r\n\r\n";
    EXPECT_EQ(reg({"query", kRun}).out, listing);
    EXPECT_EQ(
        reg({"QUERY", "hkey_current_user\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"}).out,
        "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n    Alpha    REG_SZ    "
        "C:\\a.exe\r\n    Beta Tool    REG_EXPAND_SZ    ...\r\n\r\n");

    auto one = reg({"query", kRun, "/V", "beta tool"});
    EXPECT_EQ(one.exit_code, 0);
    EXPECT_EQ(one.out, "\r\n" + kRunLong + "\r\n    Beta Tool    REG_EXPAND_SZ    ...\r\n\r\n");
    EXPECT_EQ(one.err, "");
}

TEST_F(RegStandin, AddCreatesKeysOverwritesInPlaceAndDeletes) {
    add("HKLM\\Software\\LumiVane\\StartupDisabled", "X", "REG_SZ", "x  y ");
    add("HKLM\\Software\\LumiVane", "Own", "REG_DWORD", "26");
    EXPECT_EQ(reg({"query", "HKLM\\Software\\LumiVane"}).out,
              "\r\nHKEY_LOCAL_MACHINE\\Software\\LumiVane\r\n    Own    REG_DWORD    0x1a\r\n"
              "HKEY_LOCAL_MACHINE\\Software\\LumiVane\\StartupDisabled\r\n\r\n");
    // The user hive is another file.
    EXPECT_EQ(reg({"query", "HKCU\\Software\\LumiVane"}).exit_code, 1);

    add(kRun, "A", "REG_SZ", "1");
    add(kRun, "B", "REG_SZ", "2");
    add(kRun, "a", "REG_SZ", "3"); // same value, other case: overwritten where it stands
    EXPECT_EQ(reg({"query", kRun}).out,
              "\r\n" + kRunLong + "\r\n    A    REG_SZ    3\r\n    B    REG_SZ    2\r\n\r\n");

    // Without /f the tool asks first.
    auto declined = reg({"add", kRun, "/v", "B", "/d", "9"}, {"n\n", false});
    EXPECT_EQ(declined.exit_code, 1);
    auto accepted = reg({"add", kRun, "/v", "B", "/d", "9"}, {"yes\n", false});
    EXPECT_EQ(accepted.exit_code, 0);
    EXPECT_EQ(reg({"query", kRun, "/v", "B"}).out, "\r\n" + kRunLong + "\r\n    B    REG_SZ    9\r\n\r\n");

    auto deleted = reg({"delete", kRun, "/v", "A", "/f"});
    EXPECT_EQ(deleted.exit_code, 0);
    EXPECT_EQ(deleted.out, kDone);
    EXPECT_EQ(reg({"query", kRun, "/v", "A"}).exit_code, 1);
    EXPECT_EQ(reg({"delete", "HKLM\\Software\\LumiVane", "/f"}).exit_code, 0);
    EXPECT_EQ(reg({"query", "HKLM\\Software\\LumiVane\\StartupDisabled"}).exit_code, 1);
}

TEST_F(RegStandin, FailuresExitOneWithAnErrorLine) {
    add(kRun, "Present", "REG_SZ", "p");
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
    for (int i = 0; i < 24; ++i)
        running.push_back(
            start_tool(scratch, "reg", {"add", kRun, "/v", "V" + std::to_string(i), "/d", "d", "/f"}));
    for (const auto& tool : running)
        EXPECT_EQ(wait_tool(tool).exit_code, 0);
    std::string listing = reg({"query", kRun}).out;
    for (int i = 0; i < 24; ++i)
        EXPECT_NE(listing.find("    V" + std::to_string(i) + "    REG_SZ    d\r\n"), std::string::npos) << i;
}

TEST_F(RegStandin, DamagedStateIsReportedAndLeftAlone) {
    std::filesystem::create_directories(scratch.path() / "state");
    std::ofstream(scratch.path() / "state" / "hkcu.hive") << "not a hive";
    auto result = reg({"add", kRun, "/v", "X", "/d", "x", "/f"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.err.starts_with("ERROR: The registry state file ")) << result.err;
    EXPECT_EQ(slurp(scratch.path() / "state" / "hkcu.hive"), "not a hive");
}

TEST_F(RegStandin, StateLocationsWithoutTheOverride) {
    env.unset("LUMIVANE_STANDIN_DIR");
    env.set("XDG_DATA_HOME", (scratch.path() / "data").string());
    add(kRun, "Mine", "REG_SZ", "m");
    EXPECT_NE(slurp(scratch.path() / "data" / "lumivane-standins" / "hkcu.hive").find("Mine"),
              std::string::npos);

    env.unset("XDG_DATA_HOME");
    env.set("HOME", (scratch.path() / "home").string());
    add(kRun, "Other", "REG_SZ", "o");
    EXPECT_NE(
        slurp(scratch.path() / "home" / ".local" / "share" / "lumivane-standins" / "hkcu.hive").find("Other"),
        std::string::npos);
}

TEST_F(RegStandin, MachineWritesOfAStandardUserAreDenied) {
    // A machine hive that exists and that everyone may read.
    add("HKLM\\Software\\Vendor", "Shared", "REG_SZ", "s");
    ToolOptions standard_user{"", true};
    auto read = reg({"query", "HKLM\\Software\\Vendor", "/v", "Shared"}, standard_user);
    EXPECT_EQ(read.exit_code, 0) << read.err;
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"add", "HKLM\\Software\\Vendor", "/v", "New", "/d", "n", "/f"},
             {"delete", "HKLM\\Software\\Vendor", "/v", "Shared", "/f"}}) {
        auto denied = reg(arguments, standard_user);
        EXPECT_EQ(denied.exit_code, 1);
        EXPECT_EQ(denied.err, "ERROR: Access is denied.\r\n");
    }
    EXPECT_EQ(reg({"query", "HKLM\\Software\\Vendor"}).out,
              "\r\nHKEY_LOCAL_MACHINE\\Software\\Vendor\r\n    Shared    REG_SZ    s\r\n\r\n");

    // The system folder of the machine hive, where only an administrator may write.
    env.unset("LUMIVANE_STANDIN_DIR");
    env.set("XDG_DATA_HOME", (scratch.path() / "data").string());
    auto system = reg({"add", "HKLM\\Software\\Vendor", "/v", "New", "/d", "n", "/f"}, standard_user);
    EXPECT_EQ(system.exit_code, 1);
    EXPECT_EQ(system.err, "ERROR: Access is denied.\r\n");
}

} // namespace
