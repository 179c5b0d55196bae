// Switching startup items on Windows through the system's registry and Startup folder (under Wine in
// the tests): the data of a value is byte-identical after a switch off and on, whatever the console
// code page would make of it, and a Startup folder below a non-ASCII path switches like any other.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/registry.hpp"
#include "startup/startup_items.hpp"
#include "startup/startup_switch.hpp"

using namespace lumivane;

namespace {

const wchar_t* const kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kStore = L"Software\\LumiVane\\StartupDisabled";
const std::wstring kName = L"Zo\u00EB Tool";

struct Stored {
    DWORD type = 0;
    std::string bytes;
    friend bool operator==(const Stored&, const Stored&) = default;
};

std::optional<Stored> stored(const wchar_t* key, const std::wstring& name) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    Stored value;
    value.bytes.resize(4096);
    DWORD size = static_cast<DWORD>(value.bytes.size());
    const LSTATUS status = ::RegQueryValueExW(handle, name.c_str(), nullptr, &value.type,
                                              reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    ::RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    value.bytes.resize(size);
    return value;
}

void remove_value(const wchar_t* key, const std::wstring& name) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
        return;
    ::RegDeleteValueW(handle, name.c_str());
    ::RegCloseKey(handle);
}

class SystemRegistrySwitch : public ::testing::Test {
protected:
    SystemRegistrySwitch() { clear(); }
    ~SystemRegistrySwitch() override { clear(); }
    static void clear() {
        remove_value(kRun, kName);
        remove_value(kStore, kName);
    }
    std::unique_ptr<platform::Registry> m_registry = platform::open_system_registry();
};

TEST_F(SystemRegistrySwitch, DataIsByteIdenticalAfterOffAndOn) {
    struct Case {
        DWORD type;
        std::wstring data;
    } cases[] = {
        {REG_SZ, L"\"C:\\Zo\u00EB \u03A9 \u6F22\\app.exe\" /x"},
        {REG_EXPAND_SZ, L"%ProgramFiles%\\Zo\u00EB\\app.exe  --two-spaces"},
        {REG_SZ, L"C:\\a.exe\r\n/line-break"}, // the registry route carries what the tool could not
    };
    for (const auto& c : cases) {
        HKEY run = nullptr;
        ASSERT_EQ(
            ::RegCreateKeyExW(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &run, nullptr),
            ERROR_SUCCESS);
        ::RegSetValueExW(run, kName.c_str(), 0, c.type, reinterpret_cast<const BYTE*>(c.data.c_str()),
                         static_cast<DWORD>((c.data.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(run);
        const auto before = stored(kRun, kName);
        ASSERT_TRUE(before);

        auto off = set_startup_item_enabled(*m_registry, {"reg|hkcu|Zo__Tool", false});
        ASSERT_TRUE(off) << off.error();
        EXPECT_EQ(off->message, "Disabled startup item 'Zo\xC3\xAB Tool'");
        EXPECT_FALSE(stored(kRun, kName));
        EXPECT_EQ(stored(kStore, kName), before);

        auto on = set_startup_item_enabled(*m_registry, {"reg|hkcu|Zo__Tool", true});
        ASSERT_TRUE(on) << on.error();
        EXPECT_EQ(on->message, "Enabled startup item 'Zo\xC3\xAB Tool'");
        EXPECT_EQ(stored(kRun, kName), before);
        EXPECT_FALSE(stored(kStore, kName));
        clear();
    }
}

TEST_F(SystemRegistrySwitch, TheCatalogueShowsTheDataAsText) {
    const std::wstring data = L"\"C:\\Zo\u00EB \u03A9 \u6F22\\app.exe\" /x";
    HKEY run = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &run, nullptr),
        ERROR_SUCCESS);
    ::RegSetValueExW(run, kName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(run);
    int found = 0;
    for (const auto& item : get_startup_items(*m_registry)) {
        if (item.id != "reg|hkcu|Zo__Tool")
            continue;
        ++found;
        EXPECT_EQ(item.name, "Zo\xC3\xAB Tool");
        EXPECT_EQ(item.command, "\"C:\\Zo\xC3\xAB \xCE\xA9 \xE6\xBC\xA2\\app.exe\" /x");
        EXPECT_TRUE(item.enabled);
    }
    EXPECT_EQ(found, 1);
}

TEST_F(SystemRegistrySwitch, AStartupFolderBelowANonAsciiPathSwitches) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_GT(length, 0u);
    const std::wstring appdata =
        std::wstring(temp, length) + L"Zo\u00EB \u03A9 \u6F22-" + std::to_wstring(::GetCurrentProcessId());
    std::wstring folder = appdata;
    for (const wchar_t* part :
         {L"", L"\\Microsoft", L"\\Windows", L"\\Start Menu", L"\\Programs", L"\\Startup"}) {
        folder += part;
        ::CreateDirectoryW(folder.c_str(), nullptr);
    }
    const std::wstring file = folder + L"\\Zo\u00EB \u03A9 \u6F22.lnk";
    ::CloseHandle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    wchar_t saved_appdata[4096];
    const DWORD saved = ::GetEnvironmentVariableW(L"APPDATA", saved_appdata, 4096);
    ::SetEnvironmentVariableW(L"APPDATA", appdata.c_str());
    auto exists = [](const std::wstring& path) {
        return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    };

    const std::string id = "folder|user|Zo______lnk";
    auto off = set_startup_item_enabled(*m_registry, {id, false});
    EXPECT_TRUE(off && off->message == "Disabled startup shortcut") << (off ? off->message : off.error());
    EXPECT_TRUE(exists(file + L".disabled"));
    bool listed_off = false;
    for (const auto& item : get_startup_items(*m_registry))
        listed_off |= item.id == id && !item.enabled && item.name == "Zo\xC3\xAB \xCE\xA9 \xE6\xBC\xA2.lnk";
    EXPECT_TRUE(listed_off);
    auto on = set_startup_item_enabled(*m_registry, {id, true});
    EXPECT_TRUE(on && on->message == "Enabled startup shortcut") << (on ? on->message : on.error());
    EXPECT_TRUE(exists(file));

    ::SetEnvironmentVariableW(L"APPDATA", saved > 0 && saved < 4096 ? saved_appdata : nullptr);
    ::DeleteFileW(file.c_str());
    ::DeleteFileW((file + L".disabled").c_str());
    for (std::wstring dir = folder; dir.size() >= appdata.size(); dir.resize(dir.rfind(L'\\')))
        ::RemoveDirectoryW(dir.c_str());
}

} // namespace
