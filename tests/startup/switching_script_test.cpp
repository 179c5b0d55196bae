// The exact `reg` runs of a registry switch, and what each failing run turns into.
#include <gtest/gtest.h>

#include "scripted_tool_runner.hpp"
#include "standin_env.hpp"
#include "startup/startup_switch.hpp"

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// The reply shape the switch has to parse: CRLF line ends, the key on a line of its own, then the
// value line, indented by four spaces, with name, type and data set apart by four spaces each. The
// data itself holds a space, so it has to be read to the end of its line.
const std::string kListing = "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
                             "    Updater    REG_SZ    C:\\Tools\\upd.exe /quiet\r\n\r\n";
// A query for one value gets the same text as the query for the whole key, since this key holds
// just the one value.
const std::string kOneValue = kListing;
// Stands for a tool that could not be started, as opposed to one that ran and exited with an
// error. The switch must pass this text on unchanged behind its own prefix.
const std::string kStartError = "Permission denied (os error 13)";

// A registry switch takes a lock whose file lies beside the stand-ins' state; here in a scratch folder.
class SwitchingScript : public ::testing::Test {
protected:
    SwitchingScript() { m_env.set("LUMIVANE_STANDIN_DIR", m_scratch.path().string()); }

private:
    // Declared before m_env, so on teardown the variable gets its old value back before the folder
    // object is destroyed.
    TempDir m_scratch;
    ScopedEnv m_env;
};

// The full run of a successful disable, which other tests shorten to fit their case. Queries are
// captured because their output is parsed; the add and the delete are only waited for.
std::vector<ToolCall> disable_calls() {
    // The order protects the item: the write comes before the delete, so a failure between them
    // leaves the value in both keys rather than in neither.
    return {
        {"reg", {"query", kUserRun}, true},
        {"reg", {"query", kUserRun, "/v", "Updater"}, true},
        {"reg", {"query", kUserStore, "/v", "Updater"}, true},
        {"reg",
         {"add", kUserStore, "/v", "Updater", "/t", "REG_SZ", "/d", "C:\\Tools\\upd.exe /quiet", "/f"},
         false},
        {"reg", {"delete", kUserRun, "/v", "Updater", "/f"}, false},
    };
}

// The third reply, exit code 1, says the destination has no value of that name, which is what lets
// the write go ahead.
TEST_F(SwitchingScript, DisableRunsListReadCheckWriteDelete) {
    ScriptedToolRunner runner;
    runner.then_exit(0, kListing).then_exit(0, kOneValue).then_exit(1).then_exit(0).then_exit(0);
    auto result = set_startup_item_enabled(runner, {"reg|hkcu|Updater", false});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->message, "Disabled startup item 'Updater'");
    EXPECT_EQ(runner.calls(), disable_calls());
}

// The id says Foo_Bar while the registry lists Foo-Bar: the switch must find the listed name and
// use that spelling in each later call and in its message. The type REG_EXPAND_SZ and the
// unexpanded %SystemRoot% must also arrive in the other key as they were.
TEST_F(SwitchingScript, EnableMovesFromTheStoreOfTheSameHive) {
    ScriptedToolRunner runner;
    std::string listing = "\r\nHKEY_LOCAL_MACHINE\\Software\\LumiVane\\StartupDisabled\r\n"
                          "    Foo-Bar    REG_EXPAND_SZ    %SystemRoot%\\x.exe\r\n\r\n";
    runner.then_exit(0, listing).then_exit(0, listing).then_exit(1).then_exit(0).then_exit(0);
    auto result = set_startup_item_enabled(runner, {"reg|hklm|Foo_Bar", true});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->message, "Enabled startup item 'Foo-Bar'");
    EXPECT_EQ(
        runner.calls(),
        (std::vector<ToolCall>{
            {"reg", {"query", kMachineStore}, true},
            {"reg", {"query", kMachineStore, "/v", "Foo-Bar"}, true},
            {"reg", {"query", kMachineRun, "/v", "Foo-Bar"}, true},
            {"reg",
             {"add", kMachineRun, "/v", "Foo-Bar", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\x.exe", "/f"},
             false},
            {"reg", {"delete", kMachineStore, "/v", "Foo-Bar", "/f"}, false},
        }));
}

TEST_F(SwitchingScript, EachFailingRunStopsWithItsMessage) {
    // A reply with the key line but no value; the cases append their own value lines to it.
    const std::string header = "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n";
    struct Case {
        // Outcomes up to and including the one that stops the switch, so the length is also the
        // number of calls expected.
        std::vector<ToolRun> script;
        // Compared in full. A destination value that differs only in data, or only in type, gives
        // the same refusal.
        std::string message;
    } cases[] = {
        {{std::unexpected(kStartError)}, "Failed to query registry: " + kStartError},
        {{ToolExit{1, ""}}, "Startup item 'Updater' was not found in registry"},
        {{ToolExit{0, header + "    Other    REG_SZ    o.exe\r\n"}},
         "Startup item 'Updater' was not found in registry"},
        {{ToolExit{0, kListing}, std::unexpected(kStartError)}, "Failed to query registry: " + kStartError},
        {{ToolExit{0, kListing}, ToolExit{1, ""}}, "Startup item 'Updater' was not found in registry"},
        {{ToolExit{0, kListing}, ToolExit{0, header}}, "Could not parse registry value 'Updater'"},
        {{ToolExit{0, kListing}, ToolExit{0, header + "    Updater    REG_SZ    \r\n"}},
         "Registry value 'Updater' is malformed"},
        {{ToolExit{0, kListing}, ToolExit{0, kOneValue}, std::unexpected(kStartError)},
         "Failed to query registry: " + kStartError},
        {{ToolExit{0, kListing},
          ToolExit{0, header + "    Updater    REG_SZ    C:\\Tools\\upd.exe /quiet\r\n-x\r\n\r\n"}},
         "Registry value 'Updater' holds data that cannot be copied exactly (a line break or bytes that are "
         "not "
         "text); nothing was changed"},
        {{ToolExit{0, kListing}, ToolExit{0, header + "    Updater    REG_SZ    C:\\\xe9.exe\r\n\r\n"}},
         "Registry value 'Updater' holds data that cannot be copied exactly (a line break or bytes that are "
         "not "
         "text); nothing was changed"},
        {{ToolExit{0, kListing}, ToolExit{0, kOneValue},
          ToolExit{0, header + "    Updater    REG_SZ    C:\\Tools\\other.exe\r\n\r\n"}},
         "A registry value named 'Updater' already exists in HKCU\\Software\\LumiVane\\StartupDisabled; "
         "nothing was changed"},
        {{ToolExit{0, kListing}, ToolExit{0, kOneValue},
          ToolExit{0, header + "    Updater    REG_EXPAND_SZ    C:\\Tools\\upd.exe /quiet\r\n\r\n"}},
         "A registry value named 'Updater' already exists in HKCU\\Software\\LumiVane\\StartupDisabled; "
         "nothing was changed"},
        {{ToolExit{0, kListing}, ToolExit{0, kOneValue}, ToolExit{1, ""}, std::unexpected(kStartError)},
         "Failed to write registry value: " + kStartError},
        {{ToolExit{0, kListing}, ToolExit{0, kOneValue}, ToolExit{1, ""}, ToolExit{1, ""}},
         "Could not write registry value 'Updater'"},
        {{ToolExit{0, kListing}, ToolExit{0, kOneValue}, ToolExit{1, ""}, ToolExit{0, ""},
          std::unexpected(kStartError)},
         "Failed to remove old registry value: " + kStartError},
        {{ToolExit{0, kListing}, ToolExit{0, kOneValue}, ToolExit{1, ""}, ToolExit{0, ""}, ToolExit{5, ""}},
         "Could not remove old registry value 'Updater'"},
    };
    for (const auto& c : cases) {
        ScriptedToolRunner runner;
        for (const auto& outcome : c.script)
            runner.then(outcome);
        // The id and direction stay the same throughout, so the script alone decides where the
        // switch stops.
        auto result = set_startup_item_enabled(runner, {"reg|hkcu|Updater", false});
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error(), c.message);
        // Nothing runs after the failing step.
        auto expected = disable_calls();
        // A script of three outcomes keeps the three queries and drops the add and the delete. No
        // script is longer than the five calls, so this only ever shortens the list.
        expected.resize(c.script.size());
        EXPECT_EQ(runner.calls(), expected) << c.message;
    }
}

// This is the state left when an earlier switch wrote the value but failed to delete the old one;
// asking again completes the move.
TEST_F(SwitchingScript, TheSameValueAlreadyInTheDestinationIsOnlyDeletedFromTheSource) {
    ScriptedToolRunner runner;
    // Four outcomes only: list, read, a destination check that finds the same type and data, and
    // the delete. A fifth call would be recorded and fail to start.
    runner.then_exit(0, kListing).then_exit(0, kOneValue).then_exit(0, kOneValue).then_exit(0);
    auto result = set_startup_item_enabled(runner, {"reg|hkcu|Updater", false});
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->message, "Disabled startup item 'Updater'");
    auto expected = disable_calls();
    expected.erase(expected.begin() + 3); // no write
    EXPECT_EQ(runner.calls(), expected);
}

TEST_F(SwitchingScript, ValueLineIsNotTakenFromTheKeyLine) {
    // A value named "H" begins like the key's own line; its data must come from its own line.
    std::string output = "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n"
                         "    H    REG_SZ    h.exe\r\n\r\n";
    ScriptedToolRunner runner;
    runner.then_exit(0, output).then_exit(0, output).then_exit(1).then_exit(0).then_exit(0);
    auto result = set_startup_item_enabled(runner, {"reg|hkcu|H", false});
    ASSERT_TRUE(result);
    // Stops the test here if calls are missing, since the next check indexes the fourth one.
    ASSERT_EQ(runner.calls().size(), 5u);
    // The write shows what was parsed: had the key's line been taken for the value's, the type and
    // data here would not be REG_SZ and h.exe.
    EXPECT_EQ(runner.calls()[3].arguments,
              (std::vector<std::string>{"add", kUserStore, "/v", "H", "/t", "REG_SZ", "/d", "h.exe", "/f"}));
}

} // namespace
