// Starting tools on Windows (run under Wine in the tests): arguments reach the child whole and as
// UTF-16, output is read, exit codes and start failures come back.
#include <windows.h>

#include <shellapi.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/child_process.hpp"
#include "platform/program.hpp"
#include "platform/windows/command_line.hpp"
#include "platform/windows/wtf8.hpp"

using namespace lumivane;

namespace {

std::vector<std::wstring> split_like_the_child(const std::wstring& line) {
    int count = 0;
    wchar_t** parts = ::CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::wstring> result(parts, parts + count);
    ::LocalFree(parts);
    return result;
}

// With LUMIVANE_ECHO_ARGUMENTS set, this test program is the child: it prints each argument it was
// given (read as the executable reads its own) (after its own name) on a line of its own, as UTF-8, and ends
// before any test runs.
const bool echo_child = [] {
    if (::GetEnvironmentVariableW(L"LUMIVANE_ECHO_ARGUMENTS", nullptr, 0) == 0)
        return false;
    // Told to hang (as a tool that never ends, for browser mode's tests), it does so at once.
    if (::GetEnvironmentVariableW(L"LUMIVANE_ECHO_HANG", nullptr, 0) != 0)
        ::Sleep(INFINITE);
    auto arguments = platform::utf8_arguments(0, nullptr);
    if (arguments.size() >= 3 && arguments[1] == "--hang") {
        // Records its id in the file named next, starts a copy of itself that does the same with the
        // file after that (when there is one), and never ends.
        auto path = platform::windows::wide_from_wtf8(arguments[2]).value_or(L"");
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        std::string id = std::to_string(::GetCurrentProcessId());
        DWORD written = 0;
        ::WriteFile(file, id.data(), static_cast<DWORD>(id.size()), &written, nullptr);
        ::CloseHandle(file);
        if (arguments.size() >= 4)
            (void)platform::run_child(arguments[0], {"--hang", arguments[3]}, platform::ChildStreams::silent,
                                      "");
        ::Sleep(INFINITE);
    }
    std::string out;
    if (arguments.size() == 2 && arguments[1] == "--flood") {
        // More than any pipe buffer on standard error before anything on standard output.
        std::string flood(1 << 20, 'e');
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), flood.data(), static_cast<DWORD>(flood.size()),
                    &written, nullptr);
        out.assign(1 << 20, 'o');
    }
    for (std::size_t i = 1; i < arguments.size(); ++i)
        out += arguments[i] + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written,
                nullptr);
    ::ExitProcess(static_cast<UINT>(arguments.size() - 1));
}();

TEST(WindowsCommandLine, EveryArgumentSplitsBackWhole) {
    const std::vector<std::wstring> arguments = {
        L"plain",
        L"",
        L"two words",
        L"tab\there",
        L"say \"hi\"",
        L"\"",
        L"C:\\Program Files\\", // trailing backslash inside quotes
        L"C:\\dir\\",           // trailing backslash without spaces
        L"a\\\\b",              // backslashes not before a quote stay as they are
        L"a\\\"b",              // a backslash right before a quote
        L"\\\\\"",              // two backslashes and a quote
        L"HKCU\\Software\\Run",
        L"/d",
        L"\"C:\\Zo\u00EB \u03A9 \u6F22\\app.exe\" /x",
    };
    for (const auto& argument : arguments) {
        auto parts = split_like_the_child(platform::windows::command_line(L"C:\\tools\\reg.exe", {argument}));
        ASSERT_EQ(parts.size(), 2u) << platform::windows::wtf8_from_wide(argument);
        EXPECT_EQ(parts[0], L"C:\\tools\\reg.exe");
        EXPECT_EQ(parts[1], argument) << platform::windows::wtf8_from_wide(argument);
    }
    auto all = split_like_the_child(platform::windows::command_line(L"x", arguments));
    EXPECT_EQ(std::vector<std::wstring>(all.begin() + 1, all.end()), arguments);
    EXPECT_EQ(platform::windows::quote_argument(L"plain"), L"plain");
}

class WindowsChild : public ::testing::Test {
protected:
    std::string m_self;
    void SetUp() override {
        std::wstring path(32768, L'\0');
        path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
        m_self = platform::windows::wtf8_from_wide(path);
    }
};

TEST_F(WindowsChild, ArgumentsArriveAsUtf16AndOutputAndExitCodeComeBack) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LUMIVANE_ECHO_ARGUMENTS", L"1"));
    const std::vector<std::string> arguments = {"add", "HKCU\\Software\\Zo\xC3\xAB Tool",
                                                "/d",  "\"C:\\Zo\xC3\xAB \xCE\xA9 \xE6\xBC\xA2\\app.exe\" /x",
                                                "",    "/f"};
    auto run = platform::run_child(m_self, arguments, platform::ChildStreams::captured, "");
    ::SetEnvironmentVariableW(L"LUMIVANE_ECHO_ARGUMENTS", nullptr);
    ASSERT_TRUE(run.has_value()) << run.error();
    std::string expected;
    for (const auto& argument : arguments)
        expected += argument + "\n";
    EXPECT_EQ(run->output, expected);
    EXPECT_EQ(run->exit_code, arguments.size());

    ASSERT_TRUE(::SetEnvironmentVariableW(L"LUMIVANE_ECHO_ARGUMENTS", L"1"));
    auto silent = platform::run_child(m_self, {"quiet"}, platform::ChildStreams::silent, "");
    ::SetEnvironmentVariableW(L"LUMIVANE_ECHO_ARGUMENTS", nullptr);
    ASSERT_TRUE(silent.has_value()) << silent.error();
    EXPECT_EQ(silent->output, "");
    EXPECT_EQ(silent->exit_code, 1u);
}

TEST_F(WindowsChild, BothStreamsDrainSystemToolsAreFoundMissingOnesAreError2) {
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LUMIVANE_ECHO_ARGUMENTS", L"1"));
    auto flood = platform::run_child(m_self, {"--flood"}, platform::ChildStreams::captured, "");
    ::SetEnvironmentVariableW(L"LUMIVANE_ECHO_ARGUMENTS", nullptr);
    ASSERT_TRUE(flood.has_value()) << flood.error();
    EXPECT_EQ(flood->output, std::string(1 << 20, 'o') + "--flood\n");

    auto exit_code = platform::run_child("cmd", {"/c", "exit 7"}, platform::ChildStreams::captured, "");
    ASSERT_TRUE(exit_code.has_value()) << exit_code.error();
    EXPECT_EQ(exit_code->exit_code, 7u);

    auto missing = platform::run_child("lumivane-no-such-tool", {}, platform::ChildStreams::captured, "");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
}

// The process with this id has ended (or never was), waiting up to two seconds for it.
bool ended(DWORD id) {
    HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr)
        return true;
    bool done = ::WaitForSingleObject(process, 2000) == WAIT_OBJECT_0;
    ::CloseHandle(process);
    return done;
}

DWORD read_id(const std::wstring& path) {
    for (int i = 0; i < 250; ++i) {
        HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            char text[32] = {};
            DWORD n = 0;
            ::ReadFile(file, text, sizeof text - 1, &n, nullptr);
            ::CloseHandle(file);
            if (n > 0)
                return static_cast<DWORD>(std::strtoul(text, nullptr, 10));
        }
        ::Sleep(20);
    }
    return 0;
}

TEST_F(WindowsChild, AChildPastItsLimitIsEndedWithWhatItStarted) {
    std::wstring folder(MAX_PATH, L'\0');
    folder.resize(::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()));
    folder += L"lumivane-hang-" + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring child_file = folder + L"\\child.pid", started_file = folder + L"\\started.pid";

    ASSERT_TRUE(::SetEnvironmentVariableW(L"LUMIVANE_ECHO_ARGUMENTS", L"1"));
    const auto start = std::chrono::steady_clock::now();
    auto run = platform::run_child(m_self,
                                   {"--hang", platform::windows::wtf8_from_wide(child_file),
                                    platform::windows::wtf8_from_wide(started_file)},
                                   platform::ChildStreams::captured, "", std::chrono::milliseconds(1500));
    const auto took = std::chrono::steady_clock::now() - start;
    ::SetEnvironmentVariableW(L"LUMIVANE_ECHO_ARGUMENTS", nullptr);

    ASSERT_FALSE(run.has_value()) << "exit code " << run->exit_code;
    EXPECT_EQ(run.error(), "it did not finish within 1.5 s and was ended");
    EXPECT_GE(took, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(8));
    DWORD child = read_id(child_file), started = read_id(started_file);
    ASSERT_NE(child, 0u) << "the child did not start";
    ASSERT_NE(started, 0u) << "the child's own child did not start";
    EXPECT_TRUE(ended(child)) << "the child still runs";
    EXPECT_TRUE(ended(started)) << "what the child started still runs";
    ::DeleteFileW(child_file.c_str());
    ::DeleteFileW(started_file.c_str());
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace

namespace {

// Windows tools print in the console's OEM code page; "ë" is byte 0x89 in both 437 and 850, the
// code pages of English and Western European consoles.
TEST(WindowsToolOutput, IsReadInTheConsoleCodePage) {
    UINT code_page = ::GetConsoleOutputCP();
    if (code_page == 0)
        code_page = ::GetOEMCP();
    if (code_page != 437 && code_page != 850)
        GTEST_SKIP() << "console code page " << code_page;
    EXPECT_EQ(lumivane::platform::console_output_to_utf8("C:\\Zo\x89\\app.exe\r\n"),
              "C:\\Zo\xC3\xAB\\app.exe\r\n");
    EXPECT_EQ(lumivane::platform::console_output_to_utf8(""), "");
}

} // namespace
