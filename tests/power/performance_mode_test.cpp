#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../startup/scripted_tool_runner.hpp"
#include "../startup/standin_env.hpp"
#include "power/performance_mode.hpp"

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// Compared byte for byte with raw_scheme, so the two spaces before the name matter. It has no line
// ending because the reader trims the output.
constexpr std::string_view kBalancedLine =
    "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)";

// Folds success and failure into one string, so a single EXPECT_EQ covers both; the prefix keeps
// an error text from passing for a mode name.
std::string mode_of(const std::expected<PerformanceModeInfo, std::string>& info) {
    return info ? info->mode : "error: " + info.error();
}

TEST(PerformanceMode, StandinStartsBalancedAndFollowsEachMode) {
    StandinMachine machine;
    auto fresh = get_performance_mode(machine.runner());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->mode, "balanced");
    EXPECT_EQ(fresh->raw_scheme, kBalancedLine);
    // Every Windows machine has the three schemes: each mode is offered.
    EXPECT_EQ(fresh->source, "powercfg");
    // Vector equality also fixes the order of the modes, and an available mode carries an empty
    // reason.
    EXPECT_EQ(fresh->modes, (std::vector<ModeAvailability>{
                                {"performance", true, ""}, {"balanced", true, ""}, {"quiet", true, ""}}));
    EXPECT_EQ(fresh->degraded, "");

    struct Case {
        std::string argument, mode, scheme_name;
    } cases[] = {
        {"performance", "performance", "(High performance)"},
        {"quiet", "quiet", "(Power saver)"},
        {"balanced", "balanced", "(Balanced)"},
        {"Performance", "performance", "(High performance)"},
        {"QUIET", "quiet", "(Power saver)"},
        {"bAlAnCeD", "balanced", "(Balanced)"},
        {"BALANCED", "balanced", "(Balanced)"}, // the mode already active is set again
    };
    // The rows share one machine and run in order, each starting from the scheme the row before it
    // left active. Reordering them would change what the last row checks.
    for (const auto& c : cases) {
        auto set = set_performance_mode(machine.runner(), c.argument);
        ASSERT_TRUE(set) << c.argument << ": " << set.error();
        EXPECT_EQ(set->mode, c.mode);
        EXPECT_TRUE(set->raw_scheme.ends_with(c.scheme_name)) << set->raw_scheme;
        // A separate read shows that the machine kept the change and that set did not merely echo
        // its argument.
        EXPECT_EQ(mode_of(get_performance_mode(machine.runner())), c.mode);
    }
}

TEST(PerformanceMode, UnsupportedModesNameTheArgumentAsReceived) {
    // Only letter case is forgiven: blanks are not trimmed. SCHEME_MIN, which the code itself
    // passes to powercfg, is refused as an argument, and so is "unknown", which a read can return
    // but nobody can ask for.
    for (std::string argument : {"", " quiet", "quiet ", "turbo", "SCHEME_MIN", "qu\u00EDet", "unknown"}) {
        ScriptedToolRunner runner;
        auto set = set_performance_mode(runner, argument);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error(), "Unsupported mode '" + argument + "'. Use performance, balanced, or quiet.");
        // The argument is judged before any tool runs, so a bad one cannot touch the active
        // scheme.
        EXPECT_TRUE(runner.calls().empty());
    }
}

TEST(PerformanceMode, SchemeOfTheUsersOwnIsUnknown) {
    StandinMachine machine;
    std::filesystem::create_directories(machine.root() / "standin");
    std::ofstream(machine.root() / "standin" / "power-scheme")
        << "0e3b5c3a-1111-4222-8333-944455566677 My plan\n";
    auto info = get_performance_mode(machine.runner());
    ASSERT_TRUE(info);
    // A scheme matching none of the three identifiers is still a successful read, and its line is
    // kept in raw_scheme.
    EXPECT_EQ(info->mode, "unknown");
    EXPECT_EQ(info->raw_scheme, "Power Scheme GUID: 0e3b5c3a-1111-4222-8333-944455566677  (My plan)");
}

TEST(PerformanceMode, ToolThatCannotStart) {
    ScopedEnv env;
    // Set before the runner is built, so both calls below look for powercfg in a directory that
    // does not exist.
    env.set("PATH", "/nonexistent");
    ProcessToolRunner runner("");
    const std::string message = "Failed to run powercfg: No such file or directory (os error 2)";
    auto get = get_performance_mode(runner);
    ASSERT_FALSE(get);
    EXPECT_EQ(get.error(), message);
    // A set fails at its first run, the activation, with the same text as a read.
    auto set = set_performance_mode(runner, "quiet");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), message);
}

TEST(PerformanceMode, ReadingTheOutput) {
    struct Case {
        std::string output, mode, raw;
    } cases[] = {
        {"Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)\r\n", "balanced",
         "Power Scheme GUID: 381B4222-F694-41F0-9685-FF5BB260DF2E  (Balanced)"},
        // Two identifiers: performance is looked for first.
        {"a1841308-3541-4fab-bc81-f71556f20b4a 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", "performance",
         "a1841308-3541-4fab-bc81-f71556f20b4a 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c"},
        {"\u3000 \t\r\nx a1841308-3541-4fab-bc81-f71556f20b4a\u00A0\r\n", "quiet",
         "x a1841308-3541-4fab-bc81-f71556f20b4a"},
        {"", "unknown", ""},
        {"Sch\xE9ma 381b4222-f694-41f0-9685-ff5bb260df2", "unknown",
         "Sch\uFFFDma 381b4222-f694-41f0-9685-ff5bb260df2"},
    };
    // The rows show that identifiers match in any letter case and that trimming covers Unicode
    // blanks such as U+3000 and U+00A0. In the last row the final group has 11 digits instead of
    // 12, so nothing matches, and the lone byte E9, invalid as UTF-8, becomes U+FFFD.
    for (const auto& c : cases) {
        ScriptedToolRunner runner;
        runner.then_exit(0, c.output);
        auto info = get_performance_mode(runner);
        ASSERT_TRUE(info) << c.output;
        EXPECT_EQ(info->mode, c.mode) << c.output;
        EXPECT_EQ(info->raw_scheme, c.raw) << c.output;
        EXPECT_EQ(runner.calls(), (std::vector<ToolCall>{{"powercfg", {"/getactivescheme"}, true}}));
    }
}

TEST(PerformanceMode, SetRunsActivationThenReadsBack) {
    ScriptedToolRunner runner;
    // Outcomes are used up in call order: the first answers the activation, the second the read
    // back.
    runner.then_exit(0).then_exit(0, std::string(kBalancedLine));
    auto set = set_performance_mode(runner, "Performance");
    // The mode returned is the one read back, whatever was asked for.
    EXPECT_EQ(mode_of(set), "balanced");
    EXPECT_EQ(runner.calls(), (std::vector<ToolCall>{{"powercfg", {"/setactive", "SCHEME_MIN"}, false},
                                                     {"powercfg", {"/getactivescheme"}, true}}));
}

TEST(PerformanceMode, FailuresOfEachRun) {
    const std::string read_error = "error: powercfg returned an error while reading active scheme";
    struct Case {
        std::string mode;
        std::vector<ToolRun> script;
        std::string outcome;
        // The expected number of runs: 1 when the first run fails, since no read back follows a
        // failed activation, and 2 when the read back itself fails.
        std::size_t calls;
    } cases[] = {
        {"", {ToolExit{1, std::string(kBalancedLine)}}, read_error, 1},
        {"Quiet",
         {ToolExit{1, ""}},
         "error: powercfg failed to set mode 'Quiet'. Try running LumiVane as administrator.",
         1},
        {"Quiet",
         {std::unexpected(std::string("Exec format error (os error 8)"))},
         "error: Failed to run powercfg: Exec format error (os error 8)",
         1},
        {"quiet", {ToolExit{0, ""}, ToolExit{2, ""}}, read_error, 2},
        {"quiet",
         {ToolExit{0, ""}, std::unexpected(std::string("Bad address (os error 14)"))},
         "error: Failed to run powercfg: Bad address (os error 14)",
         2},
    };
    for (const auto& c : cases) {
        ScriptedToolRunner runner;
        for (const auto& outcome : c.script)
            runner.then(outcome);
        // An empty mode selects a plain read. In the first row the output is a valid scheme line
        // but the exit code is 1, and the exit code decides.
        auto info = c.mode.empty() ? get_performance_mode(runner) : set_performance_mode(runner, c.mode);
        EXPECT_EQ(mode_of(info), c.outcome);
        EXPECT_EQ(runner.calls().size(), c.calls) << c.outcome;
    }
}

} // namespace
