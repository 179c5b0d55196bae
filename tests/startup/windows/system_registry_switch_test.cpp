// Switching startup items on Windows through the system's registry and Startup folder (under Wine in
// the tests): the data of a value is byte-identical after a switch off and on, whatever the console
// code page would make of it, and a Startup folder below a non-ASCII path switches like any other.
#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.hpp"
#include "startup/startup_items.hpp"
#include "startup/startup_switch.hpp"

using namespace lumivane;

namespace {

// Checks that switching keeps names and data intact that do not fit a narrow code page. Values are
// written and read back with direct Win32 calls, so the comparison rests on raw bytes and not on
// the library's own conversion to text. The fixture clears the test names from the user's Run key
// and from the store before and after each test. The folder tests use a Startup folder of their
// own, which an object on the stack makes current through APPDATA and removes again.
const wchar_t* const kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t* const kStore = L"Software\\LumiVane\\StartupDisabled";
// In an id "ë" and the space each become one underscore, which gives "Zo__Tool".
const std::wstring kName = L"Zo\u00EB Tool";
// Two names whose sanitised forms are the same "Zo_______".
const std::wstring kWide = L"Zo\u00EB \u03A9 \u6F22 \U0001F680";
// The underscores stay and the three spaces become underscores, seven in all. kWide also gets
// seven, one for each code point, though the rocket takes two UTF-16 units.
const std::wstring kNarrow = L"Zo_ _ _ _";

// Equality covers the type as well as the bytes, so a REG_EXPAND_SZ value that comes back as
// REG_SZ does not pass.
struct Stored {
    DWORD type = 0;
    std::string bytes;
    friend bool operator==(const Stored&, const Stored&) = default;
};

// Gives nothing when the key or the value is missing, which is how the tests check that a value
// has moved away.
std::optional<Stored> stored(const wchar_t* key, const std::wstring& name) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    Stored value;
    value.bytes.resize(4096);
    // Goes in as the room available and comes back as the bytes used. Data over 4096 bytes makes
    // the query fail and reads as absent.
    DWORD size = static_cast<DWORD>(value.bytes.size());
    const LSTATUS status = ::RegQueryValueExW(handle, name.c_str(), nullptr, &value.type,
                                              reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    ::RegCloseKey(handle);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // Cut to the real size, or the unused zero bytes would take part in the comparison. A
    // terminator stored with the value stays in.
    value.bytes.resize(size);
    return value;
}

// A missing key or value is no error, so clear() can run at any time.
void remove_value(const wchar_t* key, const std::wstring& name) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &handle) != ERROR_SUCCESS)
        return;
    ::RegDeleteValueW(handle, name.c_str());
    ::RegCloseKey(handle);
}

class SystemRegistrySwitch : public ::testing::Test {
protected:
    // Also removes what an interrupted earlier run may have left, which would otherwise look like
    // a result of this test.
    SystemRegistrySwitch() { clear(); }
    ~SystemRegistrySwitch() override { clear(); }
    static void clear() {
        for (const auto& name : {kName, kWide, kNarrow}) {
            remove_value(kRun, name);
            remove_value(kStore, name);
        }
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
    // The size passed to RegSetValueExW is in bytes and includes the terminator: the 21 characters
    // of the line-break case make (21 + 1) * 2 = 44.
    for (const auto& c : cases) {
        HKEY run = nullptr;
        ASSERT_EQ(
            ::RegCreateKeyExW(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &run, nullptr),
            ERROR_SUCCESS);
        ::RegSetValueExW(run, kName.c_str(), 0, c.type, reinterpret_cast<const BYTE*>(c.data.c_str()),
                         static_cast<DWORD>((c.data.size() + 1) * sizeof(wchar_t)));
        ::RegCloseKey(run);
        const auto before = stored(kRun, kName);
        // The write itself is not checked above, so this is what stops the test when no value
        // arrived.
        ASSERT_TRUE(before);

        auto off = set_startup_item_enabled(*m_registry, {"reg|hkcu|Zo__Tool", false});
        ASSERT_TRUE(off) << off.error();
        // The message carries the real name in UTF-8 (C3 AB is "ë"), not the sanitised one from
        // the id.
        EXPECT_EQ(off->message, "Disabled startup item 'Zo\xC3\xAB Tool'");
        EXPECT_FALSE(stored(kRun, kName));
        // The value has moved with type and bytes unchanged; an absent value would compare
        // unequal.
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
    // Counted rather than flagged, so an entry listed twice fails too.
    int found = 0;
    for (const auto& item : get_startup_items(*m_registry)) {
        // The user's Run key may hold other entries, which are none of this test's business.
        if (item.id != "reg|hkcu|Zo__Tool")
            continue;
        ++found;
        EXPECT_EQ(item.name, "Zo\xC3\xAB Tool");
        // The UTF-8 form of the same text: 2 bytes for "ë", 2 for "Ω" and 3 for "漢".
        EXPECT_EQ(item.command, "\"C:\\Zo\xC3\xAB \xCE\xA9 \xE6\xBC\xA2\\app.exe\" /x");
        EXPECT_TRUE(item.enabled);
    }
    EXPECT_EQ(found, 1);
}

// An ASSERT returns from this helper only, not from the test that called it.
void set_value(const std::wstring& name, const std::wstring& data) {
    HKEY run = nullptr;
    ASSERT_EQ(
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &run, nullptr),
        ERROR_SUCCESS);
    ::RegSetValueExW(run, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                     static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(run);
}

TEST_F(SystemRegistrySwitch, TwoNamesOfOneIdAreListedAndSwitchedApart) {
    set_value(kWide, L"C:\\wide.exe");
    set_value(kNarrow, L"C:\\narrow.exe");
    const std::string wide = "Zo\xC3\xAB \xCE\xA9 \xE6\xBC\xA2 \xF0\x9F\x9A\x80";
    // Takes a fresh list on each call, so it shows the id as it is after the latest switch. The
    // fallback text cannot pass the prefix checks below.
    auto id_of = [&](const std::string& name) {
        for (const auto& item : get_startup_items(*m_registry))
            if (item.name == name)
                return item.id;
        return std::string("(not listed)");
    };
    const std::string wide_id = id_of(wide), narrow_id = id_of("Zo_ _ _ _");
    // As both names sanitise to the same text, each id gets a tag after "~" to tell them apart.
    EXPECT_TRUE(wide_id.starts_with("reg|hkcu|Zo_______~")) << wide_id;
    EXPECT_TRUE(narrow_id.starts_with("reg|hkcu|Zo_______~")) << narrow_id;
    ASSERT_NE(wide_id, narrow_id);

    auto off = set_startup_item_enabled(*m_registry, {narrow_id, false});
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ(off->message, "Disabled startup item 'Zo_ _ _ _'");
    EXPECT_TRUE(stored(kStore, kNarrow));
    EXPECT_FALSE(stored(kRun, kNarrow));
    EXPECT_TRUE(stored(kRun, kWide)) << "the other entry of the id stays where it was";
    // One entry is now in the store and the other in the Run key. The clash has to be seen across
    // both, or the tag would vanish and an id from an earlier list would stop working.
    EXPECT_EQ(id_of("Zo_ _ _ _"), narrow_id) << "the id does not change with the state";

    auto wide_off = set_startup_item_enabled(*m_registry, {wide_id, false});
    ASSERT_TRUE(wide_off) << wide_off.error();
    EXPECT_EQ(wide_off->message, "Disabled startup item '" + wide + "'");
    // Both in the store now: the id without a tag names two entries and is refused.
    auto plain = set_startup_item_enabled(*m_registry, {"reg|hkcu|Zo_______", true});
    ASSERT_FALSE(plain);
    EXPECT_TRUE(plain.error().ends_with("share one id; reload the list and switch again")) << plain.error();
    // The tagged id still picks out one entry where the plain one was refused, and kWide stays in
    // the store.
    ASSERT_TRUE(set_startup_item_enabled(*m_registry, {narrow_id, true}));
    EXPECT_TRUE(stored(kRun, kNarrow));
    EXPECT_TRUE(stored(kStore, kWide));
}

// A Startup folder of its own below a non-ASCII path, made the user's through APPDATA while it lives.
class OwnStartupFolder {
public:
    OwnStartupFolder() {
        wchar_t temp[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
        m_appdata = std::wstring(temp, length) + L"Zo\u00EB \u03A9 \u6F22-" +
                    std::to_wstring(::GetCurrentProcessId());
        m_folder = m_appdata;
        // The empty first part creates the appdata folder itself, then each level is made below
        // it.
        for (const wchar_t* part :
             {L"", L"\\Microsoft", L"\\Windows", L"\\Start Menu", L"\\Programs", L"\\Startup"}) {
            m_folder += part;
            ::CreateDirectoryW(m_folder.c_str(), nullptr);
        }
        m_saved = ::GetEnvironmentVariableW(L"APPDATA", m_saved_appdata, 4096);
        ::SetEnvironmentVariableW(L"APPDATA", m_appdata.c_str());
    }
    ~OwnStartupFolder() {
        ::SetEnvironmentVariableW(L"APPDATA", m_saved > 0 && m_saved < 4096 ? m_saved_appdata : nullptr);
        // Holds each name a file may have before or after a switch; deleting one that is not there
        // does nothing.
        for (const auto& file : m_files)
            ::DeleteFileW(file.c_str());
        // Removes the folders from Startup up to the appdata folder, which works only once the
        // files are gone.
        for (std::wstring dir = m_folder; dir.size() >= m_appdata.size(); dir.resize(dir.rfind(L'\\')))
            ::RemoveDirectoryW(dir.c_str());
    }
    // A copy's destructor would restore APPDATA and delete the folder while the first object still
    // uses them.
    OwnStartupFolder(const OwnStartupFolder&) = delete;
    OwnStartupFolder& operator=(const OwnStartupFolder&) = delete;

    /// Makes the file `name` in the folder; it and the names in `also` are removed at the end.
    std::wstring touch(const std::wstring& name, std::initializer_list<std::wstring> also = {}) {
        const std::wstring file = m_folder + L"\\" + name;
        ::CloseHandle(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        m_files.push_back(file);
        // Switching renames the file, so the test passes the name it will have afterwards for the
        // cleanup to find.
        for (const auto& other : also)
            m_files.push_back(m_folder + L"\\" + other);
        return file;
    }
    const std::wstring& folder() const { return m_folder; }

private:
    std::wstring m_appdata, m_folder;
    std::vector<std::wstring> m_files;
    wchar_t m_saved_appdata[4096];
    DWORD m_saved = 0;
};

bool exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST_F(SystemRegistrySwitch, AnEndingInCapitalsComesOffWhenSwitchedOn) {
    // The fixture opened m_registry before APPDATA changes here, so the folder has to be looked up
    // at the time of the switch.
    OwnStartupFolder startup;
    const std::wstring file = startup.touch(L"App.lnk.DISABLED", {L"App.lnk"});
    // This id spells out the whole file name, ending included, with the dots as underscores.
    auto on = set_startup_item_enabled(*m_registry, {"folder|user|App_lnk_DISABLED", true});
    ASSERT_TRUE(on) << on.error();
    EXPECT_EQ(on->message, "Enabled startup shortcut");
    EXPECT_FALSE(exists(file));
    EXPECT_TRUE(exists(startup.folder() + L"\\App.lnk"));
}

TEST_F(SystemRegistrySwitch, AStartupFolderBelowANonAsciiPathSwitches) {
    OwnStartupFolder startup;
    const std::wstring file =
        startup.touch(L"Zo\u00EB \u03A9 \u6F22.lnk", {L"Zo\u00EB \u03A9 \u6F22.lnk.disabled"});

    // Six underscores stand for "ë", a space, "Ω", a space, "漢" and the dot.
    const std::string id = "folder|user|Zo______lnk";
    auto off = set_startup_item_enabled(*m_registry, {id, false});
    EXPECT_TRUE(off && off->message == "Disabled startup shortcut") << (off ? off->message : off.error());
    EXPECT_TRUE(exists(file + L".disabled"));
    // While off, the file ends in ".disabled", but the entry must keep its id and show its name
    // without that ending, so the same id can switch it on again.
    bool listed_off = false;
    for (const auto& item : get_startup_items(*m_registry))
        listed_off |= item.id == id && !item.enabled && item.name == "Zo\xC3\xAB \xCE\xA9 \xE6\xBC\xA2.lnk";
    EXPECT_TRUE(listed_off);
    auto on = set_startup_item_enabled(*m_registry, {id, true});
    EXPECT_TRUE(on && on->message == "Enabled startup shortcut") << (on ? on->message : on.error());
    EXPECT_TRUE(exists(file));
}

} // namespace
