// The four commands through the real executable, as a user runs them from a terminal. The search
// path holds no stand-ins, so the executable must find them in its own folder.
#include <cstdlib>

#include <gtest/gtest.h>

#include "standin_env.hpp"

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// What one run of the executable gave back: its exit code and its captured text. An exit_code of
// 999 with empty output marks a run that could not be made at all.
struct Invoked {
    std::uint32_t exit_code;
    std::string output;
};

// Runs the executable once, with the word invoke ahead of the command name and its optional JSON
// argument. Each call is a run of its own, so what one call changes must be stored outside the
// process for the next one to see it.
Invoked invoke(const std::vector<std::string>& arguments) {
    // A path in LUMIVANE_EXE wins over the one in the build folder. An empty but set variable is
    // not null and would be used as the path.
    const char* exe = std::getenv("LUMIVANE_EXE");
    std::vector<std::string> all{"invoke"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProcessToolRunner runner("");
    auto run = runner.run_tool_captured(exe ? exe : LUMIVANE_BINARY_DIR "/lumivane", all);
    EXPECT_TRUE(run) << run.error();
    // 999 is neither 0 nor 1, the codes the tests expect, so a failed run also fails the caller's
    // own exit code check instead of crashing on a missing value.
    return run ? Invoked{run->exit_code, run->output} : Invoked{999, ""};
}

TEST(CommandLine, StartupAndModeCommandsFindTheStandins) {
    StandinMachine machine;
    machine.reg_add(kUserRun, "Updater", "C:\\upd.exe /q");
    machine.env().set("PATH", "/usr/bin:/bin");
    // The stand-ins are the Windows layout's; a plain Linux start acts on the desktop instead.
    machine.env().set("LUMIVANE_LAYOUT", "windows");

    auto listed = invoke({"get_startup_items"});
    EXPECT_EQ(listed.exit_code, 0u);
    // The whole text is compared, so field order and the final newline count. Four backslashes in
    // this source are two in the JSON and one in the command itself.
    EXPECT_EQ(listed.output,
              "[{\"id\":\"reg|hkcu|Updater\",\"name\":\"Updater\",\"command\":\"C:\\\\upd.exe /q\","
              "\"source\":\"Registry (Current User)\",\"enabled\":true,\"scope\":\"user\","
              "\"origin\":\"registry\",\"location\":"
              "\"HKCU\\\\Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\","
              "\"state\":\"enabled\",\"note\":\"\",\"program_missing\":false,\"off_in_windows\":false}]\n");

    auto switched =
        invoke({"set_startup_item_enabled", R"({"request":{"id":"reg|hkcu|Updater","enabled":false}})"});
    EXPECT_EQ(switched.exit_code, 0u);
    EXPECT_EQ(switched.output, "{\"success\":true,\"message\":\"Disabled startup item 'Updater'\"}\n");
    auto again =
        invoke({"set_startup_item_enabled", R"({"request":{"id":"reg|hkcu|Updater","enabled":false}})"});
    // The first switch took the item out of the registry list, so repeating it is an error: exit
    // code 1, with the message printed as a JSON string.
    EXPECT_EQ(again.exit_code, 1u);
    EXPECT_EQ(again.output, "\"Startup item 'Updater' was not found in registry\"\n");

    auto mode = invoke({"get_performance_mode"});
    EXPECT_EQ(mode.exit_code, 0u);
    EXPECT_EQ(
        mode.output,
        "{\"mode\":\"balanced\",\"raw_scheme\":\"Power Scheme GUID: "
        "381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\","
        "\"source\":\"powercfg\",\"modes\":[{\"mode\":\"performance\",\"available\":true,\"reason\":\"\"},"
        "{\"mode\":\"balanced\",\"available\":true,\"reason\":\"\"},"
        "{\"mode\":\"quiet\",\"available\":true,\"reason\":\"\"}],\"degraded\":\"\"}\n");
    // Quiet with a capital is accepted and comes back as quiet, and the reply carries the scheme
    // in force after the change.
    auto set = invoke({"set_performance_mode", R"({"mode":"Quiet"})"});
    EXPECT_EQ(set.exit_code, 0u);
    EXPECT_EQ(
        set.output,
        "{\"mode\":\"quiet\",\"raw_scheme\":\"Power Scheme GUID: "
        "a1841308-3541-4fab-bc81-f71556f20b4a  (Power saver)\","
        "\"source\":\"powercfg\",\"modes\":[{\"mode\":\"performance\",\"available\":true,\"reason\":\"\"},"
        "{\"mode\":\"balanced\",\"available\":true,\"reason\":\"\"},"
        "{\"mode\":\"quiet\",\"available\":true,\"reason\":\"\"}],\"degraded\":\"\"}\n");
    auto refused = invoke({"set_performance_mode", R"({"mode":"Turbo"})"});
    EXPECT_EQ(refused.exit_code, 1u);
    EXPECT_EQ(refused.output, "\"Unsupported mode 'Turbo'. Use performance, balanced, or quiet.\"\n");
}

} // namespace
