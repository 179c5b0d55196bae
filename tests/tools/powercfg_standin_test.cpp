// The `powercfg` stand-in run as a program.
#include <gtest/gtest.h>

#include "../startup/standin_env.hpp"
#include "run_tool.hpp"

using namespace lumivane::testkit;

namespace {

// Each constant is a complete output line with its CRLF, so it serves both as the whole reply to
// /getactivescheme and as a row of /list.
const std::string kBalanced = "Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)\r\n";
const std::string kHigh = "Power Scheme GUID: 8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c  (High performance)\r\n";
const std::string kSaver = "Power Scheme GUID: a1841308-3541-4fab-bc81-f71556f20b4a  (Power saver)\r\n";

class PowercfgStandin : public ::testing::Test {
protected:
    // Set before a tool runs, because the child takes its environment from this process when it is
    // spawned.
    PowercfgStandin() { env.set("LUMIVANE_STANDIN_DIR", (scratch.path() / "state").string()); }
    ToolResult powercfg(const std::vector<std::string>& arguments) {
        return run_tool(scratch, "powercfg", arguments);
    }

    TempDir scratch;
    ScopedEnv env;
};

TEST_F(PowercfgStandin, StartsBalancedAndActivatesBySchemeOrAlias) {
    auto fresh = powercfg({"/getactivescheme"});
    EXPECT_EQ(fresh.exit_code, 0);
    EXPECT_EQ(fresh.out, kBalanced);

    // The cases run in order on one shared state. Each activates a scheme other than the one
    // active before it, so a call that did nothing would show. The last leaves High performance
    // active, which the /list check relies on.
    struct Case {
        std::vector<std::string> arguments;
        std::string active;
    } cases[] = {
        {{"/setactive", "SCHEME_MIN"}, kHigh},
        {{"/setactive", "SCHEME_MAX"}, kSaver},
        {{"/setactive", "SCHEME_BALANCED"}, kBalanced},
        {{"-S", "scheme_max"}, kSaver},
        {{"/SETACTIVE", "8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C"}, kHigh},
    };
    for (const auto& c : cases) {
        auto set = powercfg(c.arguments);
        EXPECT_EQ(set.exit_code, 0) << c.arguments[1];
        EXPECT_EQ(set.out, "");
        EXPECT_EQ(powercfg({"/GetActiveScheme"}).out, c.active) << c.arguments[1];
    }
    auto list = powercfg({"/list"});
    EXPECT_EQ(list.exit_code, 0);
    // Cutting the last two characters drops the CRLF of the row, so that the active mark " *"
    // comes before the line end.
    EXPECT_EQ(list.out, "\r\nExisting Power Schemes (* Active)\r\n-----------------------------------\r\n" +
                            kBalanced + kHigh.substr(0, kHigh.size() - 2) + " *\r\n" + kSaver);
}

TEST_F(PowercfgStandin, BadCallsFailAndChangeNothing) {
    // Moves away from the initial Balanced scheme, so the final check notices a reset to the
    // default too.
    ASSERT_EQ(powercfg({"/setactive", "scheme_max"}).exit_code, 0);
    // The fourth entry is a well-formed GUID that belongs to no listed scheme; the sixth lacks
    // only its leading slash.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{},
                                               {"/setactive"},
                                               {"/setactive", "SCHEME_TURBO"},
                                               {"/setactive", "0e3b5c3a-1111-4222-8333-944455566677"},
                                               {"/bogus"},
                                               {"getactivescheme"},
                                               {"/getactivescheme", "extra"}}) {
        auto result = powercfg(arguments);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_FALSE(result.err.empty());
    }
    EXPECT_EQ(powercfg({"/getactivescheme"}).out, kSaver);
}

} // namespace
