// Switching items off and on against the stand-in `reg` and real Startup folders.
#include <filesystem>

#include <gtest/gtest.h>

#include "standin_env.hpp"
#include "startup/startup_items.hpp"
#include "startup/startup_switch.hpp"

using namespace lumivane;
using namespace lumivane::testkit;
namespace fs = std::filesystem;

namespace {

// Folds both results of a switch into one string, so a test can check either with a single
// comparison: a refusal becomes "error: " plus its text, a success is its bare message. A result
// whose success flag is unset fails the running test here, yet its message is still returned
// because EXPECT_TRUE does not stop the function.
std::string outcome(ToolRunner& runner, const std::string& id, bool enabled) {
    auto result = set_startup_item_enabled(runner, {id, enabled});
    if (!result)
        return "error: " + result.error();
    EXPECT_TRUE(result->success);
    return result->message;
}

// The pointer refers into the caller's vector, so the listing must be kept in a variable that
// outlives it and stays unchanged. The first entry with exactly this name wins, and null means
// that none has it, which is why callers assert on the result before using it.
const StartupItem* find_item(const std::vector<StartupItem>& items, const std::string& name) {
    for (const auto& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

// The messages show the order in which an id is checked: the type before the first bar, then the
// number of parts, then the hive, then the lookup. So "reg|hkcu" fails on its two parts, while
// "reg||x" has three and fails on its empty hive. Matching is case-sensitive, and an unknown
// folder scope is reported as a shortcut that was not found. With no match, the registry message
// shows underscores as spaces: Foo_Bar becomes 'Foo Bar'.
TEST(Switching, IdsThatNameNothingSwitchable) {
    StandinMachine machine;
    struct Case {
        std::string id, message;
    } cases[] = {
        {"", "Unsupported startup item type"},
        {"reg", "Unsupported startup item type"},
        {"abc", "Unsupported startup item type"},
        {"Reg|hkcu|x", "Unsupported startup item type"},
        {"folder", "Unsupported startup item type"},
        {"reg|", "Invalid startup item id"},
        {"reg|hkcu", "Invalid startup item id"},
        {"reg|hkcu|x|y", "Invalid startup item id"},
        {"folder|", "Invalid startup item id"},
        {"folder|user|a|b", "Invalid startup item id"},
        {"reg|HKCU|x", "Unknown registry hive"},
        {"reg||x", "Unknown registry hive"},
        {"reg|hkcr|x", "Unknown registry hive"},
        {"folder|other|x", "Startup shortcut not found"},
        {"folder|User|x", "Startup shortcut not found"},
        {"folder|user|", "Startup shortcut not found"},
        {"reg|hkcu|Foo_Bar", "Startup item 'Foo Bar' was not found in registry"},
        {"reg|hklm|", "Startup item '' was not found in registry"},
    };
    for (const auto& c : cases) {
        // Both directions must give the same text, since an id is rejected before the requested
        // state matters.
        EXPECT_EQ(outcome(machine.runner(), c.id, false), "error: " + c.message) << c.id;
        EXPECT_EQ(outcome(machine.runner(), c.id, true), "error: " + c.message) << c.id;
    }
}

TEST(Switching, RegistryRoundTripInBothHives) {
    // The first entry spells out std::tuple and so fixes the element type; the bare braces after
    // it are converted to that type.
    for (auto [run_key, store_key, hive] :
         {std::tuple{kUserRun, kUserStore, "hkcu"}, {kMachineRun, kMachineStore, "hklm"}}) {
        // A new machine for each hive keeps the listings below at exactly one item.
        StandinMachine machine;
        machine.reg_add(run_key, "Updater", "C:\\Tools\\upd.exe /quiet");
        std::string id = std::string("reg|") + hive + "|Updater";

        EXPECT_EQ(outcome(machine.runner(), id, false), "Disabled startup item 'Updater'");
        EXPECT_FALSE(machine.reg_query(run_key, "Updater"));
        // A disabled item is still listed, read back from the store key under the same id. Without
        // that, nothing could name it to switch it on again.
        auto items = get_startup_items(machine.runner());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].id, id);
        EXPECT_FALSE(items[0].enabled);
        EXPECT_EQ(items[0].command, "C:\\Tools\\upd.exe /quiet");

        // Repeating a registry switch is an error, because the value is no longer in the key the
        // move starts from. Folder shortcuts differ: there a repeated request succeeds and says
        // that nothing had to change.
        EXPECT_EQ(outcome(machine.runner(), id, false),
                  "error: Startup item 'Updater' was not found in registry");
        EXPECT_EQ(outcome(machine.runner(), id, true), "Enabled startup item 'Updater'");
        EXPECT_FALSE(machine.reg_query(store_key, "Updater"));
        items = get_startup_items(machine.runner());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_TRUE(items[0].enabled);
        EXPECT_EQ(outcome(machine.runner(), id, true),
                  "error: Startup item 'Updater' was not found in registry");
    }
}

// Ids are taken from the listing and the messages must show the real name. A name such as
// "com.squirrel.Teams.Teams" cannot be rebuilt from its id, so the switch has to find the value
// and use the name stored with it.
TEST(Switching, NamesWithAnyCharacterAndExactDataSurviveTheRoundTrip) {
    StandinMachine machine;
    struct Case {
        std::string name, type, data;
    } cases[] = {
        {"Microsoft Edge Update", "REG_SZ", "\"C:\\Program Files (x86)\\Edge\\upd.exe\" /c"},
        {"com.squirrel.Teams.Teams", "REG_SZ", "C:\\Teams\\Update.exe --processStart \"Teams.exe\""},
        {"Foo-Bar", "REG_EXPAND_SZ", "%ProgramFiles%\\foo.exe"},
        {"Beta Tool", "REG_SZ", "  two  spaces   inside and at the ends  "},
        {"Ünïcode ✓", "REG_SZ", "C:\\ü.exe"},
    };
    // All the values are present before the first switch, so each lookup has to pick the right one
    // among its neighbours.
    for (const auto& c : cases)
        machine.reg_add(kUserRun, c.name, c.data, c.type);

    for (const auto& c : cases) {
        auto items = get_startup_items(machine.runner());
        const StartupItem* item = find_item(items, c.name);
        ASSERT_TRUE(item) << c.name;
        EXPECT_EQ(item->command, c.data);
        // The text of the query before the move is the reference for the last check of the loop;
        // it covers the type as well as the data, so a REG_EXPAND_SZ value that came back as
        // REG_SZ would be noticed.
        std::string before = machine.reg_query(kUserRun, c.name).value_or("missing");

        EXPECT_EQ(outcome(machine.runner(), item->id, false), "Disabled startup item '" + c.name + "'");
        EXPECT_FALSE(machine.reg_query(kUserRun, c.name));
        EXPECT_EQ(outcome(machine.runner(), item->id, true), "Enabled startup item '" + c.name + "'");
        // Name, type and data come back exactly as they were.
        EXPECT_EQ(machine.reg_query(kUserRun, c.name).value_or("missing"), before);
    }
}

// Switching copies a value to the other key and then deletes the source, so data that would change
// in the copy must be refused before anything is written. The cases cover a line feed in the
// middle, one at the very end, a carriage return with a line feed, and bytes that are not valid
// UTF-8.
TEST(Switching, DataThatCannotBeCopiedExactlyIsRefusedAndKept) {
    StandinMachine machine;
    struct Case {
        std::string name, data;
    } cases[] = {
        {"Two Lines", "C:\\app.exe\n--second-line"},
        {"Ends In A Feed", "C:\\app.exe\n"},
        {"Carriage Return Feed", "C:\\app.exe\r\n--second-line"},
        {"Not Text", "C:\\\xff\xfe.exe"},
    };
    for (const auto& c : cases) {
        machine.reg_add(kUserRun, c.name, c.data);
        const auto before = machine.reg_query(kUserRun, c.name);
        // The value must exist at this point, or the later comparison with `before` could pass on
        // two missing values.
        ASSERT_TRUE(before);
        // The id is built from the name here, so the test does not depend on whether such a value
        // is listed.
        EXPECT_EQ(outcome(machine.runner(), "reg|hkcu|" + sanitize_id_part(c.name), false),
                  "error: Registry value '" + c.name +
                      "' holds data that cannot be copied exactly (a line break or bytes that are not text); "
                      "nothing was changed");
        EXPECT_EQ(machine.reg_query(kUserRun, c.name), before) << c.name;
        // The store must hold no partial or altered copy either, since that would block a later
        // move under the same name.
        EXPECT_FALSE(machine.reg_query(kUserStore, c.name)) << c.name;
    }
}

TEST(Switching, UnusualValuesOfTheRunKey) {
    StandinMachine machine;
    // Empty data: nothing to start, so not listed, but named by its id it is malformed, not missing.
    machine.reg_add(kUserRun, "Empty", "");
    EXPECT_EQ(outcome(machine.runner(), "reg|hkcu|Empty", false),
              "error: Registry value 'Empty' is malformed");
    // A refusal must leave the value where it was and put nothing in the store.
    EXPECT_TRUE(machine.reg_query(kUserRun, "Empty"));
    EXPECT_FALSE(machine.reg_query(kUserStore, "Empty"));

    // A name that begins (or ends) with a space is listed and switches both ways.
    for (const std::string name : {" Lead", "Trail ", "  Both  "}) {
        machine.reg_add(kUserRun, name, "C:\\lead.exe");
        const auto before = machine.reg_query(kUserRun, name);
        const StartupItem* item = nullptr;
        auto items = get_startup_items(machine.runner());
        // The lookup compares whole names, so it finds the item only if the listing kept the outer
        // spaces; trimming " Lead" to "Lead" would stop the test at the assertion below.
        item = find_item(items, name);
        ASSERT_TRUE(item) << "'" << name << "'";
        EXPECT_EQ(outcome(machine.runner(), item->id, false), "Disabled startup item '" + name + "'");
        EXPECT_FALSE(machine.reg_query(kUserRun, name));
        EXPECT_EQ(outcome(machine.runner(), item->id, true), "Enabled startup item '" + name + "'");
        EXPECT_EQ(machine.reg_query(kUserRun, name), before);
    }
}

TEST(Switching, AMoveThatStoppedBeforeItsDeleteIsFinished) {
    // What a failed delete leaves: the same value, type and data in both keys. Either direction
    // finishes a move by deleting the source.
    for (bool enabled : {false, true}) {
        // Each direction starts from its own machine, because finishing the move removes one of
        // the two copies.
        StandinMachine machine;
        machine.reg_add(kUserRun, "Both", "C:\\both.exe  /x", "REG_EXPAND_SZ");
        machine.reg_add(kUserStore, "Both", "C:\\both.exe  /x", "REG_EXPAND_SZ");
        const auto kept = machine.reg_query(enabled ? kUserStore : kUserRun, "Both");
        EXPECT_EQ(outcome(machine.runner(), "reg|hkcu|Both", enabled),
                  std::string(enabled ? "Enabled" : "Disabled") + " startup item 'Both'");
        // The source is the key the item is leaving: the store when enabling, the Run key when
        // disabling. With enabled false, the Run value goes and the copy in the store stays.
        EXPECT_FALSE(machine.reg_query(enabled ? kUserStore : kUserRun, "Both"));
        EXPECT_TRUE(machine.reg_query(enabled ? kUserRun : kUserStore, "Both"));
        auto items = get_startup_items(machine.runner());
        // One copy is left, so the item is listed once, in the requested state. The two spaces in
        // its command must survive too.
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].enabled, enabled);
        EXPECT_EQ(items[0].command, "C:\\both.exe  /x");
    }
    // Same data under another type is another value: refused, as any other value of the name.
    StandinMachine machine;
    // Only a copy equal in type and data proves that an earlier move got that far. REG_SZ against
    // REG_EXPAND_SZ is a conflict even though both hold x.exe, and deleting the source would lose
    // a value.
    machine.reg_add(kUserRun, "Typed", "x.exe", "REG_SZ");
    machine.reg_add(kUserStore, "Typed", "x.exe", "REG_EXPAND_SZ");
    EXPECT_EQ(
        outcome(machine.runner(), "reg|hkcu|Typed", false),
        "error: A registry value named 'Typed' already exists in HKCU\\Software\\LumiVane\\StartupDisabled; "
        "nothing was changed");
    EXPECT_TRUE(machine.reg_query(kUserRun, "Typed"));
}

// With different data under one name, neither direction may choose a winner. Each refusal names
// the key that the move would write to: the store when disabling, the Run key when enabling.
TEST(Switching, RegistryMoveNeverOverwrites) {
    StandinMachine machine;
    machine.reg_add(kUserRun, "Dup", "new.exe");
    machine.reg_add(kUserStore, "Dup", "old.exe");
    auto run_before = machine.reg_query(kUserRun, "Dup");
    auto store_before = machine.reg_query(kUserStore, "Dup");

    EXPECT_EQ(
        outcome(machine.runner(), "reg|hkcu|Dup", false),
        "error: A registry value named 'Dup' already exists in HKCU\\Software\\LumiVane\\StartupDisabled; "
        "nothing was changed");
    EXPECT_EQ(outcome(machine.runner(), "reg|hkcu|Dup", true),
              "error: A registry value named 'Dup' already exists in "
              "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run; nothing was changed");
    // Both values are compared with their earlier text, so neither a replaced destination nor a
    // deleted source can go unnoticed.
    EXPECT_EQ(machine.reg_query(kUserRun, "Dup"), run_before);
    EXPECT_EQ(machine.reg_query(kUserStore, "Dup"), store_before);
}

TEST(Switching, FolderRoundTripInBothScopes) {
    StandinMachine machine;
    // One machine serves both scopes, since each has its own folder. The dot in Tool.lnk becomes
    // an underscore in the id, giving Tool_lnk.
    for (auto [folder, scope] :
         {std::pair{machine.user_folder(), "user"}, {machine.machine_folder(), "machine"}}) {
        StandinMachine::touch(folder / "Tool.lnk", "shortcut");
        std::string id = std::string("folder|") + scope + "|Tool_lnk";

        EXPECT_EQ(outcome(machine.runner(), id, false), "Disabled startup shortcut");
        EXPECT_FALSE(fs::exists(folder / "Tool.lnk"));
        // Switching off renames the file by adding `.disabled`; the unchanged content shows that
        // it is the same file.
        EXPECT_EQ(StandinMachine::read(folder / "Tool.lnk.disabled"), "shortcut");
        // The same id still finds the renamed file, because the ending is left out when the id is
        // formed.
        EXPECT_EQ(outcome(machine.runner(), id, false), "Startup item was already in the requested state");

        EXPECT_EQ(outcome(machine.runner(), id, true), "Enabled startup shortcut");
        EXPECT_FALSE(fs::exists(folder / "Tool.lnk.disabled"));
        EXPECT_EQ(StandinMachine::read(folder / "Tool.lnk"), "shortcut");
        EXPECT_EQ(outcome(machine.runner(), id, true), "Startup item was already in the requested state");
    }
}

TEST(Switching, FolderEndingsInOtherLetterCases) {
    StandinMachine machine;
    const fs::path folder = machine.user_folder();
    // Only the exact lower-case ending is left out of an id, while any letter case of it makes a
    // file count as off. So Tool.lnk.DISABLED has the id Tool_lnk_DISABLED, and
    // Mixed.lnk.Disabled.disabled loses just its last part and becomes Mixed_lnk_Disabled.
    StandinMachine::touch(folder / "Tool.lnk.DISABLED", "upper");
    StandinMachine::touch(folder / "Mixed.lnk.Disabled.disabled", "mixed");
    StandinMachine::touch(folder / "Twice.lnk.disabled.disabled");
    StandinMachine::touch(folder / ".DISABLED");
    // Switched off already; switching it on takes off the ending that makes it count as off.
    EXPECT_EQ(outcome(machine.runner(), "folder|user|Tool_lnk_DISABLED", false),
              "Startup item was already in the requested state");
    EXPECT_EQ(outcome(machine.runner(), "folder|user|Tool_lnk_DISABLED", true), "Enabled startup shortcut");
    EXPECT_EQ(StandinMachine::read(folder / "Tool.lnk"), "upper");
    EXPECT_FALSE(fs::exists(folder / "Tool.lnk.DISABLED"));
    // Both endings have to come off here. Removing only `.disabled` would leave
    // Mixed.lnk.Disabled, which still counts as off although the switch reported success.
    EXPECT_EQ(outcome(machine.runner(), "folder|user|Mixed_lnk_Disabled", true), "Enabled startup shortcut");
    EXPECT_EQ(StandinMachine::read(folder / "Mixed.lnk"), "mixed");
    // Nothing is left once the ending is off: refused, never reported as done.
    EXPECT_EQ(
        outcome(machine.runner(), "folder|user|_DISABLED", true),
        "error: Could not enable startup shortcut: '.DISABLED' has no name without its .disabled ending");
    EXPECT_TRUE(fs::exists(folder / ".DISABLED"));

    // Every exact ending comes off at once.
    EXPECT_EQ(outcome(machine.runner(), "folder|user|Twice_lnk", true), "Enabled startup shortcut");
    EXPECT_TRUE(fs::exists(machine.user_folder() / "Twice.lnk"));
}

// "My App" and "My-App" both reduce to My_App, so the listing has to give them ids that differ,
// and each of those ids must switch its own entry and leave the other alone.
TEST(Switching, EntriesThatShareAnIdSwitchOneByOne) {
    StandinMachine machine;
    machine.reg_add(kUserRun, "My App", "a.exe");
    machine.reg_add(kUserRun, "My-App", "b.exe");
    StandinMachine::touch(machine.user_folder() / "My App.lnk", "space");
    StandinMachine::touch(machine.user_folder() / "My-App.lnk", "dash");
    // Reads the list afresh on each call, so an id is looked up in the state left by the last
    // switch. It returns a copy of the id because the vector that holds the item ends with the
    // call.
    auto id_of = [&](const std::string& name) {
        auto items = get_startup_items(machine.runner());
        const StartupItem* item = find_item(items, name);
        return item != nullptr ? item->id : std::string("(not listed)");
    };
    // Everything below relies on the ids being different, so the test stops here if they are not.
    // Two entries that are both missing would also compare equal and be caught.
    ASSERT_NE(id_of("My App"), id_of("My-App"));
    ASSERT_NE(id_of("My App.lnk"), id_of("My-App.lnk"));

    EXPECT_EQ(outcome(machine.runner(), id_of("My-App"), false), "Disabled startup item 'My-App'");
    EXPECT_TRUE(machine.reg_query(kUserRun, "My App").value_or("").find("a.exe") != std::string::npos);
    // Looking for the data inside the query text shows which of the two values was moved, not just
    // that some value has the name.
    EXPECT_TRUE(machine.reg_query(kUserStore, "My-App").value_or("").find("b.exe") != std::string::npos);
    EXPECT_EQ(outcome(machine.runner(), id_of("My-App"), true), "Enabled startup item 'My-App'");
    EXPECT_TRUE(machine.reg_query(kUserRun, "My-App").value_or("").find("b.exe") != std::string::npos);

    EXPECT_EQ(outcome(machine.runner(), id_of("My-App.lnk"), false), "Disabled startup shortcut");
    EXPECT_EQ(StandinMachine::read(machine.user_folder() / "My App.lnk"), "space");
    EXPECT_EQ(StandinMachine::read(machine.user_folder() / "My-App.lnk.disabled"), "dash");
    EXPECT_EQ(outcome(machine.runner(), id_of("My App.lnk"), false), "Disabled startup shortcut");
    EXPECT_EQ(StandinMachine::read(machine.user_folder() / "My App.lnk.disabled"), "space");

    // The plain id names both: refused, nothing switched.
    EXPECT_EQ(outcome(machine.runner(), "reg|hkcu|My_App", false),
              "error: Startup items 'My App' and 'My-App' share one id; reload the list and switch again");
    // Named in the order the folder lists them.
    const std::string shared = outcome(machine.runner(), "folder|user|My_App_lnk", true);
    // Directory iteration has no fixed order, so either file may be named first; both wordings are
    // accepted.
    EXPECT_TRUE(
        shared == "error: Startup items 'My App.lnk' and 'My-App.lnk' share one id; reload the list and "
                  "switch again" ||
        shared == "error: Startup items 'My-App.lnk' and 'My App.lnk' share one id; reload the list and "
                  "switch again")
        << shared;
    EXPECT_TRUE(fs::exists(machine.user_folder() / "My App.lnk.disabled"));
    // A tag that fits no name finds nothing.
    EXPECT_EQ(outcome(machine.runner(), "reg|hkcu|My_App~0000000000000000", false),
              "error: Startup item 'My App' was not found in registry");
    EXPECT_EQ(outcome(machine.runner(), "folder|user|My_App_lnk~0000000000000000", true),
              "error: Startup shortcut not found");
}

TEST(Switching, FolderRenameNeverReplaces) {
    StandinMachine machine;
    fs::path folder = machine.user_folder();
    // A dangling link is no item, but it is a name in the folder that a plain rename would replace.
    StandinMachine::touch(folder / "Tool.lnk.disabled", "switched off");
    fs::create_symlink(machine.root() / "gone.exe", folder / "Tool.lnk");
    // A check that follows links would call the target name free, because the link leads nowhere.
    // The name itself has to be looked at.
    EXPECT_EQ(outcome(machine.runner(), "folder|user|Tool_lnk", true),
              "error: Could not rename startup shortcut: 'Tool.lnk' already exists in the Startup folder");
    EXPECT_TRUE(fs::is_symlink(folder / "Tool.lnk"));
    EXPECT_EQ(StandinMachine::read(folder / "Tool.lnk.disabled"), "switched off");

    // Both forms as real files: whichever the listing gives first, neither file is lost.
    fs::remove(folder / "Tool.lnk");
    StandinMachine::touch(folder / "Tool.lnk", "switched on");
    // Tool.lnk and Tool.lnk.disabled are two forms of one name, so both answer to Tool_lnk. The
    // form found first decides the result: if it is in the requested state, nothing is done;
    // otherwise its new name is taken and the rename is refused.
    for (bool enabled : {true, false}) {
        std::string message = outcome(machine.runner(), "folder|user|Tool_lnk", enabled);
        // The prefix has no closing quote, so it fits both 'Tool.lnk' when enabling and
        // 'Tool.lnk.disabled' when disabling.
        EXPECT_TRUE(message == "Startup item was already in the requested state" ||
                    message.starts_with("error: Could not rename startup shortcut: 'Tool.lnk"))
            << message;
        EXPECT_EQ(StandinMachine::read(folder / "Tool.lnk"), "switched on");
        EXPECT_EQ(StandinMachine::read(folder / "Tool.lnk.disabled"), "switched off");
    }
}

TEST(Switching, FolderFoundByItsSanitisedName) {
    StandinMachine machine;
    StandinMachine::touch(machine.user_folder() / "My App (beta).lnk");
    StandinMachine::touch(machine.user_folder() / "bad\xFF.lnk");
    // Each replaced character gives its own underscore: the space and "(" make the first pair, ")"
    // and the dot the second.
    EXPECT_EQ(outcome(machine.runner(), "folder|user|My_App__beta__lnk", false), "Disabled startup shortcut");
    EXPECT_TRUE(fs::exists(machine.user_folder() / "My App (beta).lnk.disabled"));
    // A name that is not valid Unicode is renamed by its own bytes.
    EXPECT_EQ(outcome(machine.runner(), "folder|user|bad__lnk", false), "Disabled startup shortcut");
    EXPECT_TRUE(fs::exists(machine.user_folder() / "bad\xFF.lnk.disabled"));
}

TEST(Switching, FolderThatCannotBeReadOrIsNotThere) {
    StandinMachine machine;
    // A shortcut of the same name in the machine folder shows that a lookup in the user scope does
    // not fall back to the other one.
    StandinMachine::touch(machine.machine_folder() / "Tool.lnk");
    // Without APPDATA there is no user folder to look in, which counts as an absent shortcut and
    // not as a read error.
    machine.env().unset("APPDATA");
    EXPECT_EQ(outcome(machine.runner(), "folder|user|Tool_lnk", false), "error: Startup shortcut not found");

    // The machine folder is a file: it cannot be listed.
    fs::remove_all(machine.machine_folder());
    StandinMachine::touch(machine.machine_folder());
    // Unlike an absent folder, one that exists but cannot be listed is reported with the system's
    // reason, here ENOTDIR.
    EXPECT_EQ(outcome(machine.runner(), "folder|machine|Tool_lnk", false),
              "error: Could not read startup folder: Not a directory (os error 20)");
    // The catalogue leaves it out silently.
    EXPECT_TRUE(get_startup_items(machine.runner()).empty());
}

} // namespace
