// The startup catalogue against the stand-in `reg` and real Startup folders.
#include <filesystem>

#include <gtest/gtest.h>

#include "scripted_tool_runner.hpp"
#include "standin_env.hpp"
#include "startup/startup_folders.hpp"
#include "startup/startup_items.hpp"
#include "startup/startup_switch.hpp"

using namespace lumivane;
using namespace lumivane::testkit;
namespace fs = std::filesystem;

namespace {

// One line per item, so a whole list is compared and shown at once.
std::vector<std::string> summary(const std::vector<StartupItem>& items) {
    std::vector<std::string> lines;
    for (const auto& item : items)
        lines.push_back(item.id + " ~ " + item.name + " ~ " + item.source + " ~ " +
                        (item.enabled ? "on" : "off") + " ~ " + item.scope);
    return lines;
}

TEST(Catalogue, SanitizeIdPart) {
    struct Case {
        std::string name, id;
    } cases[] = {
        {"Updater", "Updater"}, {"Tool.lnk", "Tool_lnk"},
        {"a-b c_d", "a_b_c_d"}, {"Ünïc", "_n_c"}, // two accented letters, four id characters
        {"日本", "__"},                           // one "_" per character, not per byte
        {"bad\xFF", "bad_"},    {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sanitize_id_part(c.name), c.id) << c.name;
}

TEST(Catalogue, NameTagIsAHashOfTheExactBytes) {
    // FNV-1a 64 reference values.
    EXPECT_EQ(id_name_tag(""), "cbf29ce484222325");
    EXPECT_EQ(id_name_tag("a"), "af63dc4c8601ec8c");
    EXPECT_NE(id_name_tag("My App"), id_name_tag("My-App"));
    EXPECT_EQ(split_id_name_part("My_App~0123456789abcdef").key, "My_App");
    EXPECT_EQ(split_id_name_part("My_App~0123456789abcdef").tag, "0123456789abcdef");
    EXPECT_EQ(split_id_name_part("My_App").key, "My_App");
    EXPECT_TRUE(split_id_name_part("My_App").tag.empty());
}

TEST(Catalogue, NamesThatShareAnIdAreToldApartAndNoOtherIdChanges) {
    StandinMachine machine;
    machine.reg_add(kUserRun, "My App", "a.exe");
    machine.reg_add(kUserRun, "My-App", "b.exe");
    machine.reg_add(kUserRun, "Both", "c.exe");
    machine.reg_add(kUserStore, "Both", "c.exe"); // one entry twice: one name, one id
    machine.reg_add(kMachineRun, "My App", "m.exe");
    StandinMachine::touch(machine.user_folder() / "My App.lnk");
    StandinMachine::touch(machine.user_folder() / "My-App.lnk.disabled");
    StandinMachine::touch(machine.user_folder() / "Tool.lnk");

    const auto tagged = [](const std::string& id, const std::string& name) {
        return id + "~" + id_name_tag(name);
    };
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& item : get_startup_items(machine.runner()))
            out.push_back(item.id + " ~ " + item.name + (item.enabled ? "" : " off"));
        return out;
    };
    const std::vector<std::string> expected{
        "reg|hkcu|Both ~ Both",
        "reg|hkcu|Both ~ Both off",
        tagged("reg|hkcu|My_App", "My App") + " ~ My App",
        "reg|hklm|My_App ~ My App", // another hive: its id is its own
        tagged("folder|user|My_App_lnk", "My App.lnk") + " ~ My App.lnk",
        tagged("reg|hkcu|My_App", "My-App") + " ~ My-App",
        tagged("folder|user|My_App_lnk", "My-App.lnk") + " ~ My-App.lnk off",
        "folder|user|Tool_lnk ~ Tool.lnk",
    };
    EXPECT_EQ(ids(), expected);
    EXPECT_EQ(ids(), expected) << "the same ids on every listing";

    // Once nothing shares its id, an item has its plain id again.
    fs::remove(machine.user_folder() / "My-App.lnk.disabled");
    auto items = get_startup_items(machine.runner());
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[4].id, "folder|user|My_App_lnk");
}

TEST(Catalogue, NothingReadableGivesAnEmptyList) {
    StandinMachine machine;
    machine.env().unset("APPDATA");
    machine.env().unset("PROGRAMDATA");
    // A fresh machine: empty Run keys, no stores yet.
    EXPECT_TRUE(get_startup_items(machine.runner()).empty());

    // Without any `reg` to start, folder files are still listed.
    machine.env().set("PROGRAMDATA", (machine.root() / "ProgramData").string());
    StandinMachine::touch(machine.machine_folder() / "Only.lnk");
    ProcessToolRunner no_tools("");
    EXPECT_EQ(summary(get_startup_items(no_tools)),
              std::vector<std::string>{
                  "folder|machine|Only_lnk ~ Only.lnk ~ Startup Folder (Machine) ~ on ~ machine"});
}

TEST(Catalogue, ItemsOfEachPlace) {
    StandinMachine machine;
    machine.reg_add(kUserRun, "Updater", "C:\\Tools\\upd.exe /quiet");
    machine.reg_add(kMachineStore, "Updater", "C:\\Tools\\upd.exe");
    machine.reg_add(kUserRun, "Microsoft Edge Update", "\"C:\\Program Files\\e.exe\"  /c ", "REG_EXPAND_SZ");
    machine.reg_add(kUserRun, "com.squirrel.Teams.Teams", "C:\\t.exe");
    machine.reg_add(kUserRun, "Empty", "");
    machine.reg_add(std::string(kUserRun) + "\\Subkey", "Inner", "inner.exe");
    StandinMachine::touch(machine.user_folder() / "Tool.lnk");

    auto items = get_startup_items(machine.runner());
    EXPECT_EQ(
        summary(items),
        (std::vector<std::string>{
            "reg|hkcu|com_squirrel_Teams_Teams ~ com.squirrel.Teams.Teams ~ Registry (Current User) ~ on ~ "
            "user",
            "reg|hkcu|Microsoft_Edge_Update ~ Microsoft Edge Update ~ Registry (Current User) ~ on ~ user",
            "folder|user|Tool_lnk ~ Tool.lnk ~ Startup Folder (Current User) ~ on ~ user",
            "reg|hkcu|Updater ~ Updater ~ Registry (Current User) ~ on ~ user",
            "reg|hklm|Updater ~ Updater ~ Registry (Machine) ~ off ~ machine",
        }));
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].command, "\"C:\\Program Files\\e.exe\"  /c "); // the data byte for byte
    EXPECT_EQ(items[2].command, (machine.user_folder() / "Tool.lnk").string());
    EXPECT_EQ(items[3].command, "C:\\Tools\\upd.exe /quiet");
}

TEST(Catalogue, NamesThatLookLikeColumnsOrKeysAreListedAsTheyAre) {
    StandinMachine machine;
    // The tool prints a name as it is, so these lines read more than one way.
    const std::string spoof = "A    REG_SZ    C:\\fake.exe";
    machine.reg_add(kUserRun, spoof, "C:\\real.exe");
    machine.reg_add(kUserRun, "A", "C:\\fake.exe    REG_SZ    C:\\real.exe"); // prints the very same line
    machine.reg_add(kUserRun, "B", "x    REG_EXPAND_SZ    y");
    machine.reg_add(kUserRun, "HKEY_Helper", "h.exe");
    std::vector<std::string> listed;
    for (const auto& item : get_startup_items(machine.runner()))
        listed.push_back(item.name + " => " + item.command);
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "A => C:\\fake.exe    REG_SZ    C:\\real.exe",
                          spoof + " => C:\\real.exe",
                          "B => x    REG_EXPAND_SZ    y",
                          "HKEY_Helper => h.exe",
                      }));

    // Switched off and on by its id, the value keeps its exact name and data.
    std::string id;
    for (const auto& item : get_startup_items(machine.runner()))
        if (item.name == spoof)
            id = item.id;
    ASSERT_TRUE(set_startup_item_enabled(machine.runner(), {id, false}));
    const std::string line = "    " + spoof + "    REG_SZ    C:\\real.exe\r\n";
    EXPECT_NE(machine.reg_query(kUserStore, spoof).value_or("").find(line), std::string::npos);
    EXPECT_FALSE(machine.reg_query(kUserRun, spoof));
    EXPECT_TRUE(machine.reg_query(kUserRun, "A")) << "the value of the look-alike line stays";
    ASSERT_TRUE(set_startup_item_enabled(machine.runner(), {id, true}));
    EXPECT_NE(machine.reg_query(kUserRun, spoof).value_or("").find(line), std::string::npos);
}

TEST(Catalogue, SortedByLowerCaseNameKeepingPlaceOrderForEqualNames) {
    StandinMachine machine;
    // Added in an order unlike the expected one, so only the sort can produce it.
    machine.reg_add(kMachineStore, "sAme", "4");
    machine.reg_add(kUserStore, "Same", "3");
    machine.reg_add(kMachineRun, "SAME", "2");
    machine.reg_add(kUserRun, "gamma", "g");
    machine.reg_add(kUserRun, "same", "1");
    machine.reg_add(kMachineRun, "Beta", "b");
    StandinMachine::touch(machine.machine_folder() / "sAME.disabled");
    StandinMachine::touch(machine.user_folder() / "Same.disabled");
    StandinMachine::touch(machine.machine_folder() / "SAme");
    StandinMachine::touch(machine.user_folder() / "saME");
    StandinMachine::touch(machine.user_folder() / "alpha");
    StandinMachine::touch(machine.user_folder() / "Zed");
    StandinMachine::touch(machine.user_folder() / "ärger"); // after z: compared as UTF-8 bytes
    StandinMachine::touch(machine.user_folder() / "\xC4\xB0"
                                                  "b"); // "İb": lower case is longer, "i\u0307b"
    StandinMachine::touch(machine.user_folder() / "ia");

    std::vector<std::string> order;
    for (const auto& item : get_startup_items(machine.runner()))
        order.push_back(item.name + " " + item.source + (item.enabled ? "" : " off"));
    EXPECT_EQ(order, (std::vector<std::string>{
                         "alpha Startup Folder (Current User)",
                         "Beta Registry (Machine)",
                         "gamma Registry (Current User)",
                         "ia Startup Folder (Current User)",
                         "\xC4\xB0"
                         "b Startup Folder (Current User)",
                         "same Registry (Current User)",
                         "SAME Registry (Machine)",
                         "Same Registry (Current User) off",
                         "sAme Registry (Machine) off",
                         "saME Startup Folder (Current User)",
                         "SAme Startup Folder (Machine)",
                         "Same Startup Folder (Current User) off",
                         "sAME Startup Folder (Machine) off",
                         "Zed Startup Folder (Current User)",
                         "ärger Startup Folder (Current User)",
                     }));
}

TEST(Catalogue, FolderRules) {
    StandinMachine machine;
    fs::path folder = machine.user_folder();
    StandinMachine::touch(folder / "desktop.ini");
    StandinMachine::touch(folder / "Tool.lnk.disabled.disabled");
    StandinMachine::touch(folder / "Cap.lnk.DISABLED");
    StandinMachine::touch(folder / "Mixed.lnk.Disabled.disabled");
    StandinMachine::touch(folder / "bad\xFF.lnk");
    StandinMachine::touch(machine.root() / "target.exe");
    fs::create_directory(folder / "Folder.lnk");
    fs::create_symlink(machine.root() / "target.exe", folder / "Link.lnk");
    fs::create_symlink(machine.root() / "missing.exe", folder / "Dangling.lnk");
    fs::create_directory_symlink(machine.root(), folder / "DirLink.lnk");

    std::vector<std::string> lines;
    for (const auto& item : get_startup_items(machine.runner()))
        lines.push_back(item.id + " ~ " + item.name + " ~ " + (item.enabled ? "on" : "off") + " ~ " +
                        fs::path(item.command).filename().string());
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "folder|user|bad__lnk ~ bad\uFFFD.lnk ~ on ~ bad\uFFFD.lnk",
                  "folder|user|Cap_lnk_DISABLED ~ Cap.lnk.DISABLED ~ off ~ Cap.lnk.DISABLED",
                  "folder|user|desktop_ini ~ desktop.ini ~ on ~ desktop.ini",
                  "folder|user|Link_lnk ~ Link.lnk ~ on ~ Link.lnk",
                  "folder|user|Mixed_lnk_Disabled ~ Mixed.lnk.Disabled ~ off ~ Mixed.lnk.Disabled.disabled",
                  "folder|user|Tool_lnk ~ Tool.lnk ~ off ~ Tool.lnk.disabled.disabled",
              }));
}

TEST(Catalogue, MissingAppdataDropsOnlyTheUserFolder) {
    StandinMachine machine;
    StandinMachine::touch(machine.user_folder() / "Mine.lnk");
    StandinMachine::touch(machine.machine_folder() / "Everyone.lnk");
    machine.env().unset("APPDATA");
    auto folders = startup_folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].scope, "machine");
    EXPECT_EQ(summary(get_startup_items(machine.runner())),
              std::vector<std::string>{
                  "folder|machine|Everyone_lnk ~ Everyone.lnk ~ Startup Folder (Machine) ~ on ~ machine"});
}

TEST(Catalogue, StartupFoldersFromTheEnvironment) {
    ScopedEnv env;
    env.set("APPDATA", "/home/u/AppData/Roaming");
    env.set("PROGRAMDATA", "/ProgramData");
    auto folders = startup_folders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].scope, "user");
    EXPECT_EQ(folders[0].path, "/home/u/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Startup");
    EXPECT_EQ(folders[1].scope, "machine");
    EXPECT_EQ(folders[1].path, "/ProgramData/Microsoft/Windows/Start Menu/Programs/Startup");
    env.set("APPDATA", "/not\xFFunicode");
    env.unset("PROGRAMDATA");
    EXPECT_TRUE(startup_folders().empty());
}

TEST(Catalogue, QueriesTheFourKeysInOrderAndSkipsWhatFails) {
    ScopedEnv env;
    env.unset("APPDATA");
    env.unset("PROGRAMDATA");
    ScriptedToolRunner runner;
    runner.then_not_started("No such file or directory (os error 2)")
        .then_exit(1, "\r\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n    X    "
                      "REG_SZ    x\r\n")
        .then_exit(0, "\r\nHKEY_CURRENT_USER\\Software\\LumiVane\\StartupDisabled\r\n    Off    REG_SZ    "
                      "off.exe\r\n\r\n")
        .then_exit(0, "\r\n");
    EXPECT_EQ(summary(get_startup_items(runner)),
              std::vector<std::string>{"reg|hkcu|Off ~ Off ~ Registry (Current User) ~ off ~ user"});
    EXPECT_EQ(runner.calls(), (std::vector<ToolCall>{
                                  {"reg", {"query", kUserRun}, true},
                                  {"reg", {"query", kMachineRun}, true},
                                  {"reg", {"query", kUserStore}, true},
                                  {"reg", {"query", kMachineStore}, true},
                              }));
}

} // namespace
