// What the startup list tells on Windows (under Wine in the tests), against the real registry set
// up with reg.exe: an entry Windows' own setting keeps off, the machine entries of 32-bit programs,
// a shortcut made by the shell itself, and whether each program is there.
#include <windows.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.hpp"
#include "runner/tool_runner.hpp"
#include "startup/program_lookup.hpp"
#include "startup/shell_link.hpp"
#include "startup/startup_items.hpp"
#include "startup/startup_switch.hpp"

using namespace lumivane;

namespace {

// Sets up startup entries in the live registry and in throwaway folders, then checks what the
// startup list and the switch make of them. The registry tests add values with reg.exe, take the
// list once through the system's registry calls and once through reg.exe, and read the keys back
// with reg.exe, so a switch is not judged by its own report. The shortcut and lookup tests build a
// folder tree under the temp path and point environment variables at it. Values, files and
// variables are put back by the test bodies themselves, since no fixture does it.
const std::string kUserRun = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kUserApproved =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
// A switched-off entry of the user's Run key is expected here until it is switched on again.
const std::string kUserStore = "HKCU\\Software\\LumiVane\\StartupDisabled";
const std::string kMachineRun = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// The native path of what the 32-bit view calls kMachineRun, so it can be read without /reg:32.
const std::string kMachine32Run = "HKLM\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string kMachine32Store = "HKLM\\Software\\LumiVane\\StartupDisabled32";

ToolRun reg(std::vector<std::string> arguments) {
    return default_tool_runner().run_tool_captured("reg", arguments);
}

// False both when the run gave no result at all and when reg.exe ran but reported failure.
bool reg_ok(std::vector<std::string> arguments) {
    auto run = reg(std::move(arguments));
    return run && run->succeeded();
}

// The value as reg.exe shows it, or "" when it is not there.
std::string reg_shows(const std::string& key, const std::string& name) {
    // The output holds more than the data, so callers only compare it with "" or with an earlier
    // output for the same value.
    auto run = reg({"query", key, "/v", name});
    return run && run->succeeded() ? run->output : std::string();
}

// Gives the first entry of that name as a pointer into items itself, or null when none has it.
const StartupItem* find_item(const std::vector<StartupItem>& items, std::string_view name) {
    for (const auto& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

std::wstring temp_folder(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns the length without the terminator and a path ending in a backslash, so
    // the name follows directly. The process id keeps parallel runs apart: "lv lnk" in process
    // 1234 becomes "lv lnk-1234".
    std::wstring folder = std::wstring(temp, length) + name + L"-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// Leaves an empty file, cutting an existing one to nothing; the tests need a program only to be
// present, never to run.
void touch(const std::wstring& path) {
    ::CloseHandle(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

std::string utf8(const std::wstring& wide) {
    // The first call only measures. With the length passed explicitly no terminator is counted, so
    // "Zoë" gives 4 bytes for 3 wide characters, and an empty string gives 0.
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr,
                          nullptr);
    return out;
}

TEST(StartupTruth, AnEntryWindowsKeepsOffIsListedSoAndOurSwitchStillWorks) {
    const std::string name = "LvApprovedOff";
    ASSERT_TRUE(reg_ok(
        {"add", kUserRun, "/v", name, "/t", "REG_SZ", "/d", "C:\\windows\\system32\\notepad.exe", "/f"}));
    // The two approval values differ on purpose: the list must report this entry as off in Windows
    // and LvApprovedOn, written next, as on.
    ASSERT_TRUE(reg_ok(
        {"add", kUserApproved, "/v", name, "/t", "REG_BINARY", "/d", "030000000F2A6B9CD401DB01", "/f"}));
    ASSERT_TRUE(reg_ok({"add", kUserApproved, "/v", "LvApprovedOn", "/t", "REG_BINARY", "/d",
                        "020000000000000000000000", "/f"}));
    ASSERT_TRUE(reg_ok({"add", kUserRun, "/v", "LvApprovedOn", "/t", "REG_SZ", "/d", "notepad.exe", "/f"}));
    // Taken before any switch, so the comparison after switching off and on covers the type and
    // the data as printed.
    const std::string approval_before = reg_shows(kUserApproved, name);

    auto system = platform::open_system_registry();
    // The same through the system's registry calls and through reg.exe's printed output.
    for (int route = 0; route < 2; ++route) {
        SCOPED_TRACE(route == 0 ? "system registry" : "reg.exe");
        auto items = route == 0 ? get_startup_items(*system) : get_startup_items(default_tool_runner());
        const auto* off = find_item(items, name);
        const auto* on = find_item(items, "LvApprovedOn");
        // A null pointer here must end the test, as the checks below dereference both.
        ASSERT_TRUE(off && on);
        // The two flags are independent: enabled stays true because the value is still in the Run
        // key, while off_in_windows comes from the approval value. The state text gives the
        // combined answer.
        EXPECT_TRUE(off->enabled);
        EXPECT_TRUE(off->off_in_windows);
        EXPECT_EQ(off->state, "off_in_windows");
        EXPECT_NE(off->note.find("Task Manager"), std::string::npos);
        EXPECT_FALSE(off->program_missing);
        EXPECT_FALSE(on->off_in_windows);
        EXPECT_EQ(on->state, "enabled");
        EXPECT_FALSE(on->program_missing) << "a bare name is found through PATH";
    }

    // An id is the kind, the hive and the name, here "reg|hkcu|LvApprovedOff".
    auto disabled = set_startup_item_enabled(*system, {"reg|hkcu|" + name, false});
    ASSERT_TRUE(disabled) << disabled.error();
    EXPECT_NE(reg_shows(kUserStore, name), "");
    const auto* listed = find_item(get_startup_items(*system), name);
    ASSERT_TRUE(listed);
    EXPECT_FALSE(listed->enabled);
    // Our switch moves the entry but leaves Windows' approval as it was, so both flags now say
    // off.
    EXPECT_TRUE(listed->off_in_windows);
    auto enabled = set_startup_item_enabled(*system, {"reg|hkcu|" + name, true});
    ASSERT_TRUE(enabled) << enabled.error();
    EXPECT_NE(reg_shows(kUserRun, name), "");
    EXPECT_EQ(reg_shows(kUserApproved, name), approval_before) << "Windows' own value is never written";

    // Both names have a value in both keys, which makes four deletions; /f keeps reg.exe from
    // asking.
    const std::vector<std::pair<std::string, std::string>> made{
        {kUserRun, name}, {kUserApproved, name}, {kUserRun, "LvApprovedOn"}, {kUserApproved, "LvApprovedOn"}};
    for (const auto& [key, value] : made)
        reg_ok({"delete", key, "/v", value, "/f"});
}

TEST(StartupTruth, The32BitMachineEntriesAreListedAndSwitchedOffAndOn) {
    const std::string name = "LvAgent32";
    // Written through reg.exe's 32-bit view of the machine Run key: it lands in WOW6432Node.
    ASSERT_TRUE(reg_ok(
        {"add", kMachineRun, "/v", name, "/t", "REG_SZ", "/d", "C:\\Old\\agent32.exe /bg", "/f", "/reg:32"}));
    // Reading the WOW6432Node path directly proves where the /reg:32 write landed.
    EXPECT_NE(reg_shows(kMachine32Run, name), "");
    EXPECT_EQ(reg_shows(kMachineRun, name), "") << "the 64-bit view does not show it";

    auto system = platform::open_system_registry();
    for (int route = 0; route < 2; ++route) {
        SCOPED_TRACE(route == 0 ? "system registry" : "reg.exe");
        auto items = route == 0 ? get_startup_items(*system) : get_startup_items(default_tool_runner());
        const auto* item = find_item(items, name);
        ASSERT_TRUE(item);
        // The hive part "hklm32" sets the entry apart from one of the same name in the 64-bit key,
        // and decides which key and store a switch uses.
        EXPECT_EQ(item->id, "reg|hklm32|" + name);
        EXPECT_EQ(item->source, "Registry (Machine, 32-bit)");
        EXPECT_EQ(item->scope, "machine");
        EXPECT_EQ(item->location, kMachine32Run);
        EXPECT_TRUE(item->enabled);
        // Nothing creates C:\Old\agent32.exe, so the program is missing, yet the entry still
        // counts as enabled.
        EXPECT_TRUE(item->program_missing);
    }
    // Switched off through the registry calls, then listed and switched on through reg.exe, so
    // each route has to understand what the other stored.
    auto off = set_startup_item_enabled(*system, {"reg|hklm32|" + name, false});
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ(reg_shows(kMachine32Run, name), "");
    EXPECT_NE(reg_shows(kMachine32Store, name), "");
    const auto* item = find_item(get_startup_items(default_tool_runner()), name);
    ASSERT_TRUE(item);
    EXPECT_FALSE(item->enabled);
    EXPECT_EQ(item->id, "reg|hklm32|" + name);
    auto on = set_startup_item_enabled(default_tool_runner(), {"reg|hklm32|" + name, true});
    ASSERT_TRUE(on) << on.error();
    EXPECT_NE(reg_shows(kMachine32Run, name), "");
    EXPECT_EQ(reg_shows(kMachine32Store, name), "");
    reg_ok({"delete", kMachine32Run, "/v", name, "/f"});
}

// A shortcut saved by the shell's own link object.
bool save_shortcut(const std::wstring& link, const std::wstring& target, const std::wstring& arguments,
                   const std::wstring& working_dir) {
    // COM must already be initialised on this thread, or CoCreateInstance fails and the shortcut
    // counts as not saved.
    IShellLinkW* shell_link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&shell_link))))
        return false;
    shell_link->SetPath(target.c_str());
    shell_link->SetArguments(arguments.c_str());
    shell_link->SetWorkingDirectory(working_dir.c_str());
    shell_link->SetDescription(L"made by the shell");
    IPersistFile* file = nullptr;
    // The && keeps Save from being called on a null pointer when the link object does not offer
    // IPersistFile.
    bool saved = SUCCEEDED(shell_link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                 SUCCEEDED(file->Save(link.c_str(), TRUE));
    if (file != nullptr)
        file->Release();
    shell_link->Release();
    return saved;
}

TEST(StartupTruth, AShortcutMadeByTheShellIsReadRight) {
    // Needed before save_shortcut, and paired with the CoUninitialize at the end.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const std::wstring appdata = temp_folder(L"lv lnk");
    std::wstring folder = appdata;
    // CreateDirectoryW makes one level only, so each parent has to exist before its child.
    for (const wchar_t* part : {L"\\Microsoft", L"\\Windows", L"\\Start Menu", L"\\Programs", L"\\Startup"}) {
        folder += part;
        ::CreateDirectoryW(folder.c_str(), nullptr);
    }
    const std::wstring app_dir = appdata + L"\\App Dir";
    ::CreateDirectoryW(app_dir.c_str(), nullptr);
    const std::wstring target = app_dir + L"\\Zo\u00EB app.exe";
    const std::wstring gone = app_dir + L"\\gone.exe";
    touch(target);
    // The target of Lost.lnk exists while the shell saves the link and is deleted afterwards, as
    // when a program is uninstalled but its shortcut stays.
    touch(gone);
    const std::wstring link = folder + L"\\App.lnk";
    const std::wstring lost = folder + L"\\Lost.lnk";
    ASSERT_TRUE(save_shortcut(link, target, L"--tray -x", app_dir));
    ASSERT_TRUE(save_shortcut(lost, gone, L"", app_dir));
    ::DeleteFileW(gone.c_str());

    auto read = read_shell_link(std::filesystem::path(link));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->target, utf8(target));
    EXPECT_EQ(read->arguments, "--tray -x");
    EXPECT_EQ(read->working_dir, utf8(app_dir));
    EXPECT_EQ(read->description, "made by the shell");

    wchar_t saved_appdata[4096];
    // The result is 0 when APPDATA is not set and at least 4096 when it does not fit. In both
    // cases the restore below removes the variable instead of writing back an unusable buffer.
    const DWORD saved = ::GetEnvironmentVariableW(L"APPDATA", saved_appdata, 4096);
    ::SetEnvironmentVariableW(L"APPDATA", appdata.c_str());
    auto system = platform::open_system_registry();
    // The list is taken while APPDATA points at the temp tree, and the variable is restored before
    // the first check that could leave the test.
    auto items = get_startup_items(*system);
    ::SetEnvironmentVariableW(L"APPDATA", saved > 0 && saved < 4096 ? saved_appdata : nullptr);
    const auto* app = find_item(items, "App.lnk");
    const auto* missing = find_item(items, "Lost.lnk");
    ASSERT_TRUE(app && missing);
    EXPECT_EQ(app->command, "\"" + utf8(target) + "\" --tray -x");
    EXPECT_EQ(app->location, utf8(link));
    EXPECT_FALSE(app->program_missing);
    // Without arguments the command is just the quoted target, with no trailing space.
    EXPECT_EQ(missing->command, "\"" + utf8(gone) + "\"");
    EXPECT_TRUE(missing->program_missing);

    // RemoveDirectoryW takes only empty folders, so the files go first.
    for (const auto& file : {link, lost, target})
        ::DeleteFileW(file.c_str());
    ::RemoveDirectoryW(app_dir.c_str());
    // Walks up from Startup by cutting the last path part each time. The appdata folder is the
    // last one removed, as its parent's path is shorter and ends the loop.
    for (std::wstring dir = folder; dir.size() >= appdata.size(); dir.resize(dir.rfind(L'\\')))
        ::RemoveDirectoryW(dir.c_str());
    ::CoUninitialize();
}

TEST(StartupTruth, ProgramsAreFoundAsCreateProcessFindsThem) {
    const std::wstring root = temp_folder(L"lv programs");
    const std::wstring app_dir = root + L"\\App Dir";
    const std::wstring bin = root + L"\\bin";
    ::CreateDirectoryW(app_dir.c_str(), nullptr);
    ::CreateDirectoryW(bin.c_str(), nullptr);
    touch(app_dir + L"\\app.exe");
    touch(bin + L"\\lvtool.cmd");
    const std::string r = utf8(root);

    wchar_t saved_path[32768];
    // The test's bin folder goes in front of the old PATH, so lvtool is found there while
    // notepad.exe is still found through the rest.
    const DWORD saved = ::GetEnvironmentVariableW(L"PATH", saved_path, 32768);
    ::SetEnvironmentVariableW(L"PATH", (bin + L";" + std::wstring(saved_path, saved)).c_str());
    ::SetEnvironmentVariableW(L"LV_TEST_ROOT", root.c_str());
    // The root has a space of its own ("lv programs-1234"), so in the unquoted commands the
    // program does not end at the first space: longer and longer beginnings have to be tried until
    // one names a file. LV_TEST_UNSET is never set here, so that path leads nowhere.
    struct Case {
        std::string command;
        bool exists;
    } cases[] = {
        {"\"" + r + "\\App Dir\\app.exe\" --tray", true},
        {"\"" + r + "\\App Dir\\gone.exe\" --tray", false},
        {r + "\\App Dir\\app.exe -x", true},
        {r + "\\App Dir\\gone.exe -x", false},
        {r + "\\app dir\\APP.EXE", true}, // names compare without regard to case
        {r + "\\App Dir\\app -x", true},  // .exe added from PATHEXT
        {"%LV_TEST_ROOT%\\App Dir\\app.exe", true},
        {"\"%LV_TEST_ROOT%\\App Dir\\app.exe\" /q", true},
        {"%LV_TEST_UNSET%\\App Dir\\app.exe", false},
        {"lvtool --go", true}, // a bare name on PATH with PATHEXT's .CMD
        {"lvtool.cmd", true},
        {"notepad.exe", true},
        {"lv-not-anywhere.exe /x", false},
        {"%SystemRoot%\\system32\\rundll32.exe shell32.dll,Control_RunDLL", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(program_exists(c.command, host_program_lookup()), c.exists) << c.command;
    ::SetEnvironmentVariableW(L"PATH", saved > 0 && saved < 32768 ? saved_path : nullptr);
    ::SetEnvironmentVariableW(L"LV_TEST_ROOT", nullptr);

    ::DeleteFileW((app_dir + L"\\app.exe").c_str());
    ::DeleteFileW((bin + L"\\lvtool.cmd").c_str());
    ::RemoveDirectoryW(app_dir.c_str());
    ::RemoveDirectoryW(bin.c_str());
    ::RemoveDirectoryW(root.c_str());
}

} // namespace
