// The system's registry route on Windows (run under Wine in the tests): exact types and bytes read,
// shown as `reg query` shows them, and written back unchanged.
#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/registry.hpp"

using namespace lumivane;
using namespace std::string_literals;
using platform::RegistryError;

namespace {

// Two scratch keys below HKCU\Software\LumiVane, removed with everything in them afterwards.
class SystemRegistry : public ::testing::Test {
protected:
    // The process id keeps runs side by side apart. This path is relative to HKCU for the direct
    // Win32 calls, while m_from and m_to name subkeys of the same key in UTF-8 with the root
    // spelled out, as the code under test takes them.
    const std::wstring m_base = L"Software\\LumiVane\\Test-" + std::to_wstring(::GetCurrentProcessId());
    const std::string m_from =
        "HKCU\\Software\\LumiVane\\Test-" + std::to_string(::GetCurrentProcessId()) + "\\From";
    const std::string m_to =
        "HKCU\\Software\\LumiVane\\Test-" + std::to_string(::GetCurrentProcessId()) + "\\To";
    std::unique_ptr<platform::Registry> m_registry = platform::open_system_registry();

    // Runs after a failed assertion too, since the fixture is destroyed either way. The result is
    // ignored because a test may have created nothing here.
    ~SystemRegistry() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, m_base.c_str()); }

    // Creates the key with any missing parents, or opens it if it exists. A failed ASSERT here
    // leaves only this helper, not the calling test.
    void set(const std::wstring& subkey, const std::wstring& name, DWORD type, const std::string& bytes) {
        HKEY key = nullptr;
        ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, (m_base + subkey).c_str(), 0, nullptr, 0,
                                    KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // The size counts bytes and comes from the string as given, so a case can store an odd
        // length or leave out the terminator.
        EXPECT_EQ(::RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                                   static_cast<DWORD>(bytes.size())),
                  ERROR_SUCCESS);
        ::RegCloseKey(key);
    }

    // The type and exact bytes of a value, read without the code under test.
    std::optional<std::pair<DWORD, std::string>> get(const std::wstring& subkey, const std::wstring& name) {
        // A missing key, a missing value and a value longer than the 4096-byte buffer all come
        // back as nullopt.
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, (m_base + subkey).c_str(), 0, KEY_QUERY_VALUE, &key) !=
            ERROR_SUCCESS)
            return std::nullopt;
        std::string bytes(4096, '\0');
        DWORD size = static_cast<DWORD>(bytes.size());
        DWORD type = 0;
        const LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type,
                                                  reinterpret_cast<BYTE*>(bytes.data()), &size);
        ::RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return std::nullopt;
        // The query has set size to the bytes actually stored; cutting to it keeps the buffer's
        // padding out of exact comparisons.
        bytes.resize(size);
        return std::pair{type, bytes};
    }
};

// The first call measures and the second fills. The length is passed explicitly, so no terminator
// is counted, and empty text gives an empty string.
std::string utf8(const std::wstring& text) {
    std::string out(
        static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                       nullptr, 0, nullptr, nullptr)),
        '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                          static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

// A plain literal ends at its first NUL when it becomes a view, so cases that need terminators or
// embedded NULs use the s suffix. With two-byte units, the 8 characters of C:\a.exe give 16 bytes.
std::string bytes_of(std::wstring_view units) {
    return std::string(reinterpret_cast<const char*>(units.data()), units.size() * sizeof(wchar_t));
}

TEST_F(SystemRegistry, ValuesAreShownAsTheToolShowsThemAndCarriedByteForByte) {
    // Numbers are stored low byte first: 2a 00 00 00 is shown as 0x2a, and the eight bytes with 1
    // in the low half and 2 in the high half as 0x200000001. A list shows its separators as a
    // backslash and a zero, without the closing NULs. A type without a name is shown in decimal,
    // 0x1234 as 4660, and its bytes "xy" as hex 7879.
    struct Case {
        std::wstring name;
        DWORD type;
        std::string bytes;
        std::string type_text;
        std::string shown;
    } cases[] = {
        {L"Zo\u00EB Tool", REG_SZ, bytes_of(L"\"C:\\Zo\u00EB \u03A9 \u6F22\\app.exe\" /x\0"s), "REG_SZ",
         "\"C:\\Zo\xC3\xAB \xCE\xA9 \xE6\xBC\xA2\\app.exe\" /x"},
        {L"Expand", REG_EXPAND_SZ, bytes_of(L"%SystemRoot%\\x.exe\0"s), "REG_EXPAND_SZ",
         "%SystemRoot%\\x.exe"},
        {L"No terminator", REG_SZ, bytes_of(L"C:\\a.exe"), "REG_SZ", "C:\\a.exe"},
        {L"Odd length", REG_SZ, bytes_of(L"C:\\b.exe") + "\x01", "REG_SZ", "C:\\b.exe"},
        {L"Line break", REG_SZ, bytes_of(L"a\r\nb\0"s), "REG_SZ", "a\r\nb"},
        {L"After the end", REG_SZ, bytes_of(L"shown\0hidden\0"s), "REG_SZ", "shown"},
        {L"List", REG_MULTI_SZ, bytes_of(L"one\0two\0\0"s), "REG_MULTI_SZ", "one\\0two"},
        {L"Number", REG_DWORD, std::string("\x2a\x00\x00\x00", 4), "REG_DWORD", "0x2a"},
        {L"Wide number", REG_QWORD, std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8), "REG_QWORD",
         "0x200000001"},
        {L"Bytes", REG_BINARY, std::string("\x00\xAB\x10", 3), "REG_BINARY", "00AB10"},
        {L"Unnamed type", 0x1234, "xy", "REG_TYPE_4660", "7879"},
    };
    // What the registry holds: it adds a terminator to a string written without one where the
    // caller's buffer happens to have one after it, as Windows does.
    std::vector<std::pair<DWORD, std::string>> stored;
    for (const auto& c : cases) {
        set(L"\\From", c.name, c.type, c.bytes);
        // Kept in the order of cases, because the loop below finds the entry by the case's index.
        // A value that cannot be read back throws and fails the test.
        stored.push_back(get(L"\\From", c.name).value());
        EXPECT_EQ(stored.back().second.substr(0, c.bytes.size()), c.bytes);
    }

    // Taken once, before the loop starts deleting values from this key.
    auto listed = m_registry->list_values(m_from);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), std::size(cases));
    for (const auto& c : cases) {
        // Listed in the registry's own order; found by name.
        const std::string name = utf8(c.name);
        const auto entry =
            std::find_if(listed->begin(), listed->end(), [&](const auto& v) { return v.name == name; });
        ASSERT_NE(entry, listed->end()) << name;
        EXPECT_EQ(entry->data, c.shown);
        auto value = m_registry->read_value(m_from, entry->name);
        ASSERT_TRUE(value) << c.shown;
        EXPECT_EQ(value->name, entry->name);
        EXPECT_EQ(value->type, c.type_text) << c.shown;
        EXPECT_EQ(value->data, c.shown);
        // Compared with what was stored, not with c.bytes, which may lack the terminator the
        // registry added.
        EXPECT_EQ(value->raw, stored[static_cast<std::size_t>(&c - cases)].second) << c.shown;

        // The value goes back exactly as it was read, and get() then checks type and bytes
        // independently. Only after that is the source deleted.
        ASSERT_TRUE(m_registry->write_value(m_to, *value)) << c.shown;
        EXPECT_EQ(get(L"\\To", c.name), stored[static_cast<std::size_t>(&c - cases)]) << c.shown;
        ASSERT_TRUE(m_registry->delete_value(m_from, value->name)) << c.shown;
        EXPECT_FALSE(get(L"\\From", c.name)) << c.shown;
    }
}

TEST_F(SystemRegistry, MissingKeysAndValuesAreRefusals) {
    set(L"\\From", L"there", REG_SZ, bytes_of(L"x\0"s));
    // Success and errors of another kind both fail this check.
    auto refused = [](const auto& result) {
        return !result && result.error().kind == RegistryError::Kind::refused;
    };
    // Nothing in this test creates m_to, so the key itself is missing here and in the read below.
    EXPECT_TRUE(refused(m_registry->list_values(m_to)));
    EXPECT_TRUE(refused(m_registry->read_value(m_from, "missing")));
    EXPECT_TRUE(refused(m_registry->read_value(m_to, "there")));
    EXPECT_TRUE(refused(m_registry->delete_value(m_from, "missing")));
    EXPECT_TRUE(refused(m_registry->list_values("HKXX\\Software")));
    EXPECT_TRUE(refused(m_registry->read_value(m_from, "\xC3"))); // not a name the registry can hold
    // The key could be created, so it is the type's name that has to stop this write.
    platform::RegistryValue unknown_type{"v", "REG_WHATEVER", "x", "x"};
    EXPECT_TRUE(refused(m_registry->write_value(m_to, unknown_type)));
    // The one value that exists is still readable, so the refusals above do not come from a key
    // that cannot be reached.
    EXPECT_TRUE(m_registry->read_value(m_from, "there"));
}

} // namespace
