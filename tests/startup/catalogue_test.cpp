// The startup catalogue against the stand-in `reg` and real Startup folders.
#include <cstdint>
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
    // Command, location, state and off_in_windows are left out of this line, so a test that
    // depends on one of them has to check it separately.
    std::vector<std::string> lines;
    for (const auto& item : items)
        lines.push_back(item.id + " ~ " + item.name + " ~ " + item.source + " ~ " +
                        (item.enabled ? "on" : "off") + " ~ " + item.scope);
    return lines;
}

// ASCII letters and digits stay as they are, and each other character in these cases becomes one
// "_". "Tool.lnk" gives "Tool_lnk", and the stray byte in "bad\xFF" counts as one character.
// Different names can therefore end up with the same id part, which is why the name tag in the
// next test exists.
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
    // Both names sanitize to "My_App", so the tag has to be taken from the raw name. A hash of the
    // sanitized key would be equal for both and tell nothing apart.
    EXPECT_NE(id_name_tag("My App"), id_name_tag("My-App"));
    // The part before "~" is the sanitized key and the sixteen hex digits after it are the tag.
    // Without a "~" the whole text is the key and the tag is empty, so plain and tagged ids go
    // through the same function.
    EXPECT_EQ(split_id_name_part("My_App~0123456789abcdef").key, "My_App");
    EXPECT_EQ(split_id_name_part("My_App~0123456789abcdef").tag, "0123456789abcdef");
    EXPECT_EQ(split_id_name_part("My_App").key, "My_App");
    EXPECT_TRUE(split_id_name_part("My_App").tag.empty());
}

// Ids clash only within one place: two values of the same hive, or two files of the same folder.
// Both members of a clashing pair get a tag, not just the second one, so neither id depends on
// which entry is read first.
TEST(Catalogue, NamesThatShareAnIdAreToldApartAndNoOtherIdChanges) {
    StandinMachine machine;
    machine.reg_add(kUserRun, "My App", "a.exe");
    machine.reg_add(kUserRun, "My-App", "b.exe");
    machine.reg_add(kUserRun, "Both", "c.exe");
    machine.reg_add(kUserStore, "Both", "c.exe"); // one entry twice: one name, one id
    machine.reg_add(kMachineRun, "My App", "m.exe");
    // The ".disabled" ending is removed before ids are compared, so "My App.lnk" and
    // "My-App.lnk.disabled" clash as "My_App_lnk" although one is on and the other off.
    StandinMachine::touch(machine.user_folder() / "My App.lnk");
    StandinMachine::touch(machine.user_folder() / "My-App.lnk.disabled");
    StandinMachine::touch(machine.user_folder() / "Tool.lnk");

    // For folder files the tag is the hash of the displayed name, without ".disabled". Switching a
    // file on or off therefore leaves its tag unchanged.
    const auto tagged = [](const std::string& id, const std::string& name) {
        return id + "~" + id_name_tag(name);
    };
    // Each call makes a fresh listing, so comparing twice against the same expected list shows
    // that ids do not change from one listing to the next.
    auto ids = [&] {
        std::vector<std::string> out;
        for (const auto& item : get_startup_items(machine.runner()))
            out.push_back(item.id + " ~ " + item.name + (item.enabled ? "" : " off"));
        return out;
    };
    // The order follows the lower-case names byte by byte. A space (0x20) sorts before "-" (0x2D),
    // so "My App" and even "My App.lnk" come before "My-App".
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
    // Seven of the eight items remain. Index 4 follows the two "Both" entries and the two "My App"
    // registry values, so it is "My App.lnk", whose only rival was the file just removed. The
    // clashing registry pair is still there.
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
    // APPDATA is still unset, so the machine folder is the only one that can contribute. A
    // registry tool that cannot be started must count as "no registry entries" and not make the
    // whole listing fail.
    StandinMachine::touch(machine.machine_folder() / "Only.lnk");
    ProcessToolRunner no_tools("");
    EXPECT_EQ(summary(get_startup_items(no_tools)),
              std::vector<std::string>{
                  "folder|machine|Only_lnk ~ Only.lnk ~ Startup Folder (Machine) ~ on ~ machine"});
}

TEST(Catalogue, ItemsOfEachPlace) {
    StandinMachine machine;
    machine.reg_add(kUserRun, "Updater", "C:\\Tools\\upd.exe /quiet");
    // A value in our own store is an entry that has been switched off. It keeps the id prefix of
    // the hive it came from, "reg|hklm", so the same id works for switching it back on.
    machine.reg_add(kMachineStore, "Updater", "C:\\Tools\\upd.exe");
    machine.reg_add(kUserRun, "Microsoft Edge Update", "\"C:\\Program Files\\e.exe\"  /c ", "REG_EXPAND_SZ");
    machine.reg_add(kUserRun, "com.squirrel.Teams.Teams", "C:\\t.exe");
    // The expected list has no item named Empty, so reading the key must drop this value without
    // losing its neighbours.
    machine.reg_add(kUserRun, "Empty", "");
    // Values of a subkey do not belong to the Run key itself, so Inner must not appear in the
    // list.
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
    // The checks below index into the list, so a wrong size has to stop the test here instead of
    // reading past the end.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[1].command, "\"C:\\Program Files\\e.exe\"  /c "); // the data byte for byte
    // This file was created without any link content, so there is no target to show and the
    // command falls back to the path of the file itself.
    EXPECT_EQ(items[2].command, (machine.user_folder() / "Tool.lnk").string());
    EXPECT_EQ(items[3].command, "C:\\Tools\\upd.exe /quiet");
}

TEST(Catalogue, NamesThatLookLikeColumnsOrKeysAreListedAsTheyAre) {
    StandinMachine machine;
    // The tool prints a name as it is, so these lines read more than one way.
    const std::string spoof = "A    REG_SZ    C:\\fake.exe";
    // Both this value and the next print as "A    REG_SZ    C:\\fake.exe    REG_SZ
    // C:\\real.exe". Splitting at the first type column gives the name "A", splitting at the
    // second gives the long name, so the line alone cannot settle which value it is.
    machine.reg_add(kUserRun, spoof, "C:\\real.exe");
    machine.reg_add(kUserRun, "A", "C:\\fake.exe    REG_SZ    C:\\real.exe"); // prints the very same line
    machine.reg_add(kUserRun, "B", "x    REG_EXPAND_SZ    y");
    // Key lines in the tool's output start with HKEY_ at the margin, while value lines are
    // indented. A value with such a name must not be taken for the start of another key.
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
    // The indent, the type column and the line ending are all part of the searched text, so a cut
    // or padded name or altered data would not match.
    const std::string line = "    " + spoof + "    REG_SZ    C:\\real.exe\r\n";
    EXPECT_NE(machine.reg_query(kUserStore, spoof).value_or("").find(line), std::string::npos);
    // Switching off moves the value: it has to be in the store and gone from Run. If it stayed in
    // both, the program would still start.
    EXPECT_FALSE(machine.reg_query(kUserRun, spoof));
    EXPECT_TRUE(machine.reg_query(kUserRun, "A")) << "the value of the look-alike line stays";
    // The id taken from the first listing is used again after the value has moved, so an id must
    // not depend on whether the entry is on or off.
    ASSERT_TRUE(set_startup_item_enabled(machine.runner(), {id, true}));
    EXPECT_NE(machine.reg_query(kUserRun, spoof).value_or("").find(line), std::string::npos);
}

// Eight entries here lower to "same", so the sort must be stable and leave them in reading order:
// the Run keys, then the registry stores, then enabled files, then disabled files, with the user's
// place before the machine's in each group.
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
    // In lower case this name starts with the bytes 69 CC 87, and "ia" is 69 61, so "ia" comes
    // first. Left unlowered, its first byte C4 would put it after "Zed" and even after "ärger"
    // (C3). The literal is split because "b" is a hex digit and would otherwise become part of the
    // escape.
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
    // Repeated ".disabled" endings are all removed from the name, giving "Tool.lnk", while the
    // command keeps the full file name on disk.
    StandinMachine::touch(folder / "Tool.lnk.disabled.disabled");
    // An ending in another case still marks the file as off, but only the exact lower-case form is
    // removed from the name. So this one is listed as "Cap.lnk.DISABLED", and
    // "Mixed.lnk.Disabled.disabled" loses just its last part.
    StandinMachine::touch(folder / "Cap.lnk.DISABLED");
    StandinMachine::touch(folder / "Mixed.lnk.Disabled.disabled");
    // The byte FF is not valid UTF-8. It shows as U+FFFD in the name and the command and becomes
    // one "_" in the id, and the dot after it becomes the second one in "bad__lnk".
    StandinMachine::touch(folder / "bad\xFF.lnk");
    StandinMachine::touch(machine.root() / "target.exe");
    // Regular files and links that lead to one are listed. A directory, a link to a directory and
    // a link whose target does not exist are skipped, even when their names end in ".lnk".
    fs::create_directory(folder / "Folder.lnk");
    fs::create_symlink(machine.root() / "target.exe", folder / "Link.lnk");
    fs::create_symlink(machine.root() / "missing.exe", folder / "Dangling.lnk");
    fs::create_directory_symlink(machine.root(), folder / "DirLink.lnk");

    // Only the last part of the command is compared, which keeps the machine's root path out of
    // the expected text and shows the name on disk, with any ending still on it.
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
    // The file stays on disk throughout. It drops out of the list only because the variable that
    // leads to its folder is gone.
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
    // A value that is not valid Unicode is treated like an unset variable, so with PROGRAMDATA
    // gone as well no folder is left.
    env.set("APPDATA", "/not\xFFunicode");
    env.unset("PROGRAMDATA");
    EXPECT_TRUE(startup_folders().empty());
}

TEST(Catalogue, QueriesTheKeysInOrderAndSkipsWhatFails) {
    ScopedEnv env;
    // Without the two folders, whatever is listed can only come from the scripted registry
    // replies.
    env.unset("APPDATA");
    env.unset("PROGRAMDATA");
    const std::string approved =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";
    // Dropping the first four characters removes "HKCU", so the same path is reused under HKLM.
    const std::string machine_approved = "HKLM" + approved.substr(4);
    ScriptedToolRunner runner;
    // Replies are matched to queries by position, so adding, removing or moving a query means
    // changing this script too. The second reply prints a value X but exits with 1; X must not be
    // listed, because output counts only when the tool succeeds.
    runner.then_not_started("No such file or directory (os error 2)")
        .then_exit(1, "\r\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\r\n    X    "
                      "REG_SZ    x\r\n")
        .then_exit(0, "\r\nHKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"
                      "\r\n    Old32    REG_SZ    old.exe\r\n\r\n")
        .then_exit(1) // no approval values for the 32-bit key
        .then_exit(0, "\r\nHKEY_CURRENT_USER\\Software\\LumiVane\\StartupDisabled\r\n    Off    REG_SZ    "
                      "off.exe\r\n\r\n")
        .then_exit(1)
        .then_exit(
            0, "\r\nHKEY_CURRENT_USER\\...\\Run32\r\n    off    REG_BINARY    030000000000000000000000\r\n")
        .then_exit(0, "\r\n");
    auto items = get_startup_items(runner);
    EXPECT_EQ(summary(items), (std::vector<std::string>{
                                  "reg|hkcu|Off ~ Off ~ Registry (Current User) ~ off ~ user",
                                  "reg|hklm32|Old32 ~ Old32 ~ Registry (Machine, 32-bit) ~ on ~ machine"}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].off_in_windows); // value names compare without regard to case
    // Our own switch takes precedence in the state: the item is also off in Windows, yet it reads
    // "disabled" and not "off_in_windows".
    EXPECT_EQ(items[0].state, "disabled");
    EXPECT_FALSE(items[1].off_in_windows);
    EXPECT_EQ(items[1].state, "enabled");
    // Approval keys are queried right after a place that gave entries. The two Run keys that
    // failed and the empty machine store are followed by none, the 32-bit machine key by Run32,
    // and the user store by Run and then Run32.
    EXPECT_EQ(
        runner.calls(),
        (std::vector<ToolCall>{
            {"reg", {"query", kUserRun}, true},
            {"reg", {"query", kMachineRun}, true},
            {"reg", {"query", "HKLM\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"}, true},
            {"reg", {"query", machine_approved + "Run32"}, true},
            {"reg", {"query", kUserStore}, true},
            {"reg", {"query", approved + "Run"}, true},
            {"reg", {"query", approved + "Run32"}, true},
            {"reg", {"query", kMachineStore}, true},
            {"reg", {"query", "HKLM\\Software\\LumiVane\\StartupDisabled32"}, true},
        }));
}

} // namespace

namespace {

// Ends in a backslash so that the name of the subkey can be appended directly.
const std::string kApproved =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\";
// On 64-bit Windows, 32-bit programs that write to the machine Run key are redirected to this one.
const std::string kMachine32Run = "HKLM\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";

// The result points into the given vector, so it is valid only until that vector is reassigned or
// destroyed, and a temporary list must not be passed. The name has to match exactly, including
// case, and null means no such item.
const StartupItem* find_item(const std::vector<StartupItem>& items, std::string_view name) {
    for (const auto& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

// A shortcut with a local target path and arguments, as the documented layout has it.
std::string small_link(const std::string& target, const std::string& arguments) {
    // Writes the low byte first, as the format requires: 0x4C becomes 4C 00 00 00.
    auto put32 = [](std::string& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string out;
    // The header begins with its own size, 0x4C or 76 bytes.
    put32(out, 0x4C);
    const unsigned char clsid[] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    out.append(reinterpret_cast<const char*>(clsid), sizeof clsid);
    put32(out, 0x2 | 0x20); // link info, arguments; 8-bit strings
    // The size, the class id and the flags take 4 + 16 + 4 = 24 bytes, so 52 zero bytes fill the
    // header up to 76. The link info must start exactly there.
    out.append(0x4C - out.size(), '\0');
    std::string info;
    // The total size covers seven 4-byte fields (0x1C = 28 bytes), the target and two terminating
    // zeros. A target of 10 bytes gives 28 + 10 + 2 = 40.
    put32(info, static_cast<std::uint32_t>(0x1C + target.size() + 2));
    put32(info, 0x1C);
    put32(info, 1);
    put32(info, 0);
    // Offset of the target path, counted from the start of the link info: it follows directly
    // after the 28 bytes of fields.
    put32(info, 0x1C);
    put32(info, 0);
    // Offset of the path suffix, which is appended to the target. It points at the second zero
    // byte, so the suffix is empty and the target stands as given.
    put32(info, static_cast<std::uint32_t>(0x1C + target.size() + 1));
    out += info + target + '\0' + '\0';
    // The length is a 16-bit count with the low byte first, and the high byte is fixed at zero, so
    // arguments may be at most 255 bytes long. "--tray" gives 06 00.
    out.push_back(static_cast<char>(arguments.size()));
    out.push_back('\0');
    out += arguments;
    // A zero size ends the list of optional blocks that may follow the strings.
    put32(out, 0);
    return out;
}

TEST(Catalogue, WindowsOwnSettingIsShownAndOurSwitchStillWorks) {
    StandinMachine machine;
    const std::string program = (machine.root() / "tray.bin").string();
    StandinMachine::touch(program);
    machine.reg_add(kUserRun, "Tray", program + " --hidden");
    machine.reg_add(kUserRun, "Plain", program);
    // The approval value is called "tray" and the entry "Tray", so the two must be matched without
    // regard to case. The checks below expect the data starting 03 and 07 to mean off, and the
    // data starting 02 to mean on.
    machine.reg_add(kApproved + "Run", "tray", "030000000F2A6B9CD401DB01", "REG_BINARY");
    machine.reg_add(kApproved + "Run", "Plain", "020000000000000000000000", "REG_BINARY");
    // For folder entries the approval value carries the file name, extension included.
    machine.reg_add(kApproved + "StartupFolder", "Off.lnk", "07000000", "REG_BINARY");
    StandinMachine::touch(machine.user_folder() / "Off.lnk");

    auto items = get_startup_items(machine.runner());
    const auto* tray = find_item(items, "Tray");
    const auto* plain = find_item(items, "Plain");
    const auto* file = find_item(items, "Off.lnk");
    ASSERT_TRUE(tray && plain && file);
    EXPECT_TRUE(tray->off_in_windows);
    EXPECT_TRUE(tray->enabled); // our switch is on; Windows' own keeps it off
    EXPECT_EQ(tray->state, "off_in_windows");
    EXPECT_NE(tray->note.find("Settings > Apps > Startup"), std::string::npos);
    EXPECT_FALSE(plain->off_in_windows);
    EXPECT_EQ(plain->state, "enabled");
    EXPECT_TRUE(file->off_in_windows);

    auto off = set_startup_item_enabled(machine.runner(), {"reg|hkcu|Tray", false});
    ASSERT_TRUE(off) << off.error();
    // The assignment inside the call refreshes the list first, so the new pointer refers to the
    // new contents. From here on plain and file point into the old contents and must not be used.
    tray = find_item(items = get_startup_items(machine.runner()), "Tray");
    ASSERT_TRUE(tray);
    EXPECT_FALSE(tray->enabled);
    EXPECT_EQ(tray->state, "disabled");
    // The value now sits in our store, and its approval is still found by name, so switching it
    // off here does not hide what Windows has set.
    EXPECT_TRUE(tray->off_in_windows);
    auto on = set_startup_item_enabled(machine.runner(), {"reg|hkcu|Tray", true});
    ASSERT_TRUE(on) << on.error();
    tray = find_item(items = get_startup_items(machine.runner()), "Tray");
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->enabled);
    // Windows' own values are read, never written.
    auto kept = machine.reg_query(kApproved + "Run", "tray");
    ASSERT_TRUE(kept);
    EXPECT_NE(kept->find("030000000F2A6B9CD401DB01"), std::string::npos);
}

// Both entries have the same name and hive and differ only in the registry view. They need
// separate id prefixes and separate stores, because an entry switched off in a shared store could
// not be returned to the right key.
TEST(Catalogue, MachineEntriesOf32BitProgramsAreTheirOwnPlace) {
    StandinMachine machine;
    machine.reg_add(kMachineRun, "Agent", "agent.exe");
    machine.reg_add(kMachine32Run, "Agent", "agent32.exe");
    // The location is included because it shows which key holds the value now, so a move between
    // Run key and store is visible in the line.
    auto listed = [&] {
        std::vector<std::string> lines;
        for (const auto& item : get_startup_items(machine.runner()))
            lines.push_back(item.id + " ~ " + item.command + " ~ " + item.source + " ~ " +
                            (item.enabled ? "on" : "off") + " ~ " + item.location);
        return lines;
    };
    EXPECT_EQ(listed(),
              (std::vector<std::string>{
                  "reg|hklm|Agent ~ agent.exe ~ Registry (Machine) ~ on ~ " + std::string(kMachineRun),
                  "reg|hklm32|Agent ~ agent32.exe ~ Registry (Machine, 32-bit) ~ on ~ " + kMachine32Run,
              }));
    auto off = set_startup_item_enabled(machine.runner(), {"reg|hklm32|Agent", false});
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ(off->message, "Disabled startup item 'Agent'");
    EXPECT_EQ(listed(),
              (std::vector<std::string>{
                  "reg|hklm|Agent ~ agent.exe ~ Registry (Machine) ~ on ~ " + std::string(kMachineRun),
                  "reg|hklm32|Agent ~ agent32.exe ~ Registry (Machine, 32-bit) ~ off ~ "
                  "HKLM\\Software\\LumiVane\\StartupDisabled32",
              }));
    EXPECT_TRUE(machine.reg_query(kMachineRun, "Agent")); // the 64-bit entry is left alone
    auto on = set_startup_item_enabled(machine.runner(), {"reg|hklm32|Agent", true});
    ASSERT_TRUE(on) << on.error();
    EXPECT_TRUE(machine.reg_query(kMachine32Run, "Agent"));
    // The names are equal, so the order of places decides, and the 32-bit entry stays second after
    // being moved away and back.
    EXPECT_EQ(listed()[1],
              "reg|hklm32|Agent ~ agent32.exe ~ Registry (Machine, 32-bit) ~ on ~ " + kMachine32Run);
}

TEST(Catalogue, ShortcutsShowTheirTargetAndEveryItemWhetherItsProgramIsThere) {
    StandinMachine machine;
    const fs::path bin = machine.root() / "bin";
    fs::create_directories(bin / "App Dir");
    StandinMachine::touch(bin / "App Dir" / "app");
    StandinMachine::touch(bin / "tool");
    // The search path is reduced to this one directory, so the bare command "tool" can be found
    // only there.
    machine.env().set("PATH", bin.string());
    machine.env().set("LUMIVANE_TEST_BIN", bin.string());
    const std::string app = (bin / "App Dir" / "app").string();
    machine.reg_add(kUserRun, "Quoted", "\"" + app + "\" -x");
    // Without quotes the end of the program path is unclear. Cutting at the space in "App Dir"
    // gives "bin/App", which does not exist, so longer pieces have to be tried before the program
    // is called missing.
    machine.reg_add(kUserRun, "Spaces", app + " -x");
    // The variable is expanded only to look for the program. The command shown keeps
    // %LUMIVANE_TEST_BIN% as it was written.
    machine.reg_add(kUserRun, "Variable", "%LUMIVANE_TEST_BIN%/tool --go");
    machine.reg_add(kUserRun, "Bare", "tool --go");
    machine.reg_add(kUserRun, "Gone", "\"" + (bin / "gone").string() + "\"");
    // A drive path names nothing this system can look at: unknown, so not called missing.
    machine.reg_add(kUserRun, "Windows path", "C:\\Tools\\upd.exe");
    // For a readable shortcut the command is the target from the link, in quotes here, followed by
    // its arguments, and the presence check looks at that target and not at the .lnk file.
    StandinMachine::touch(machine.user_folder() / "App.lnk", small_link(app, "--tray"));
    // A disabled shortcut is read in the same way. Its target was never created, so it is reported
    // as missing although the shortcut file itself exists.
    StandinMachine::touch(machine.user_folder() / "Lost.lnk.disabled",
                          small_link((bin / "lost").string(), ""));
    // A .lnk file that cannot be parsed is still listed. Its own path serves as the command, and
    // since that file exists the item counts as present.
    StandinMachine::touch(machine.user_folder() / "Broken.lnk", "not a shortcut");
    StandinMachine::touch(machine.user_folder() / "run.sh");

    std::vector<std::string> lines;
    // The location is cut after its last slash or backslash, so a registry key shows as "Run" and
    // a file as its name on disk, such as "Lost.lnk.disabled".
    for (const auto& item : get_startup_items(machine.runner()))
        lines.push_back(item.name + " ~ " + item.command + " ~ " +
                        item.location.substr(item.location.find_last_of("\\/") + 1) + " ~ " +
                        (item.program_missing ? "missing" : "there"));
    const std::string folder = (machine.user_folder()).string() + "/";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "App.lnk ~ \"" + app + "\" --tray ~ App.lnk ~ there",
                         "Bare ~ tool --go ~ Run ~ there",
                         "Broken.lnk ~ " + folder + "Broken.lnk ~ Broken.lnk ~ there",
                         "Gone ~ \"" + (bin / "gone").string() + "\" ~ Run ~ missing",
                         "Lost.lnk ~ " + (bin / "lost").string() + " ~ Lost.lnk.disabled ~ missing",
                         "Quoted ~ \"" + app + "\" -x ~ Run ~ there",
                         "run.sh ~ " + folder + "run.sh ~ run.sh ~ there",
                         "Spaces ~ " + app + " -x ~ Run ~ there",
                         "Variable ~ %LUMIVANE_TEST_BIN%/tool --go ~ Run ~ there",
                         "Windows path ~ C:\\Tools\\upd.exe ~ Run ~ there",
                     }));
}

} // namespace
