// Paths, environment and renaming on Windows (run under Wine in the tests): text crosses into the
// system as UTF-16, never through the ANSI code page.
#include <windows.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/environment.hpp"
#include "platform/paths.hpp"
#include "platform/rename.hpp"

using namespace lumivane;
namespace fs = std::filesystem;

namespace {

// Each pair is checked in both directions. The emoji is one code point of four UTF-8 bytes but two
// UTF-16 units. Further down, the expected text is split before its "b", which would otherwise be
// read as another digit of the hex escape.
TEST(WindowsPaths, Utf8AndWideConvertBothWays) {
    struct Case {
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"C:\\Zo\xC3\xAB \xCE\xA9 \xE6\xBC\xA2\\app.exe", L"C:\\Zo\u00EB \u03A9 \u6F22\\app.exe"},
        {"\xF0\x9F\x98\x80.txt", L"\U0001F600.txt"},
        {"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::path_from_utf8(c.utf8).native(), c.wide) << c.utf8;
        EXPECT_EQ(platform::path_to_utf8(fs::path(c.wide)), c.utf8) << c.utf8;
    }
    // A lone surrogate is a legal file name but no text: the user sees U+FFFD.
    EXPECT_EQ(platform::path_to_utf8(fs::path(std::wstring{L'a', wchar_t(0xD800), L'b'})), "a\xEF\xBF\xBD"
                                                                                           "b");
    // ... while a pair that belongs together stays one code point.
    EXPECT_EQ(
        platform::path_to_utf8(fs::path(std::wstring{wchar_t(0xDC00), wchar_t(0xD83D), wchar_t(0xDE00)})),
        "\xEF\xBF\xBD\xF0\x9F\x98\x80");
    // Bytes that are not UTF-8 name what their repaired text names.
    EXPECT_EQ(platform::path_from_utf8("a\xFF").native(), L"a\uFFFD");
}

// The environment belongs to the whole process, so the variable is removed after each test, even
// one that stopped at an assertion.
class WindowsEnvironment : public ::testing::Test {
protected:
    const wchar_t* m_name = L"LUMIVANE_TEST_VALUE";
    ~WindowsEnvironment() override { ::SetEnvironmentVariableW(m_name, nullptr); }
};

TEST_F(WindowsEnvironment, ValueNotSetAndNotUnicodeAreToldApart) {
    ASSERT_TRUE(::SetEnvironmentVariableW(m_name, L"C:\\Users\\Zo\u00EB"));
    EXPECT_EQ(platform::env::get("LUMIVANE_TEST_VALUE"), "C:\\Users\\Zo\xC3\xAB");

    // U+00E9 takes two bytes in UTF-8, so 5000 units must come back as 10000 bytes, with nothing
    // cut off at a fixed buffer size.
    std::wstring long_value(5000, L'\u00E9');
    ASSERT_TRUE(::SetEnvironmentVariableW(m_name, long_value.c_str()));
    auto value = platform::env::get("LUMIVANE_TEST_VALUE");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->size(), 10000u);

    // A low surrogate with no high one before it can be stored but has no UTF-8 form. Here that is
    // an error, whereas path_to_utf8 replaces it with U+FFFD.
    const wchar_t lone[] = {L'x', wchar_t(0xDC00), 0};
    ASSERT_TRUE(::SetEnvironmentVariableW(m_name, lone));
    EXPECT_EQ(platform::env::get("LUMIVANE_TEST_VALUE").error(), platform::env::EnvError::not_unicode);

    // A null value removes the variable, which must be reported differently from one that is set
    // but unreadable.
    ASSERT_TRUE(::SetEnvironmentVariableW(m_name, nullptr));
    EXPECT_EQ(platform::env::get("LUMIVANE_TEST_VALUE").error(), platform::env::EnvError::not_set);
}

TEST(WindowsRename, NeverReplacesAndSaysWhy) {
    // The process id keeps parallel runs out of each other's folder.
    fs::path dir = fs::temp_directory_path() / ("lumivane-rename-" + std::to_string(::GetCurrentProcessId()));
    fs::create_directories(dir);
    fs::path from = dir / L"Zo\u00EB.lnk", to = dir / L"Zo\u00EB.lnk.disabled";
    // Both streams are temporaries, closed at the end of their statements, so no open handle gets
    // in the way of the rename.
    std::ofstream(from) << "from";
    std::ofstream(to) << "to";

    auto refused = platform::rename_no_replace(from, to);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().target_exists);
    // 183 is ERROR_ALREADY_EXISTS, the system's own reason behind target_exists.
    EXPECT_NE(refused.error().message.find("(os error 183)"), std::string::npos) << refused.error().message;
    EXPECT_TRUE(fs::exists(from));
    // The source still being there is not enough: the target's content shows it was not
    // overwritten.
    std::string kept;
    std::ifstream(to) >> kept;
    EXPECT_EQ(kept, "to");

    // The same call succeeds once the target is gone, so the name in the way was the only
    // obstacle.
    fs::remove(to);
    EXPECT_TRUE(platform::rename_no_replace(from, to).has_value());
    EXPECT_FALSE(fs::exists(from));
    EXPECT_TRUE(fs::exists(to));

    // With no source the rename fails as well, but target_exists has to stay false so callers can
    // tell the two failures apart.
    auto missing = platform::rename_no_replace(dir / "absent", dir / "other");
    ASSERT_FALSE(missing.has_value());
    EXPECT_FALSE(missing.error().target_exists);
    fs::remove_all(dir);
}

} // namespace
