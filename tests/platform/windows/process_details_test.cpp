// A process's details on Windows (under Wine in the tests): a child of this test started with known
// arguments, and one that has ended.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "monitor/monitor.hpp"
#include "platform/native_handle.hpp"
#include "platform/paths.hpp"

using namespace lumivane;

namespace {

std::wstring own_path() {
    // GetModuleFileNameW returns the length without the terminator, so the resize cuts the buffer
    // to the path itself; a failed call returns 0 and leaves an empty string.
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return self;
}

// Owns the process handle. While it is open Windows does not give the id to another process, so
// `pid` keeps meaning this child.
struct Child {
    platform::UniqueHandle process;
    std::uint32_t pid = 0;
};

// This test program again, holding still (LUMIVANE_WAIT_CHILD makes it wait before any test runs),
// started with the command line `arguments`.
Child start_waiting_child(const std::wstring& arguments) {
    // The quotes keep a path with spaces together as argument 0. `arguments` is appended as it
    // stands, so callers do their own quoting.
    std::wstring line = L"\"" + own_path() + L"\" " + arguments;
    ::SetEnvironmentVariableW(L"LUMIVANE_WAIT_CHILD", L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // The null environment gives the child a copy of this process's own, so the variable has to be
    // set before this call and can be cleared right after it. CreateProcessW may write to the
    // command line, hence the mutable `line.data()`.
    BOOL started = ::CreateProcessW(own_path().c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &startup, &info);
    ::SetEnvironmentVariableW(L"LUMIVANE_WAIT_CHILD", nullptr);
    // An empty Child tells the caller that the start failed; the tests assert on `process` before
    // going on.
    if (!started)
        return {};
    ::CloseHandle(info.hThread);
    return {platform::UniqueHandle(info.hProcess), info.dwProcessId};
}

// Termination is asynchronous, so this waits up to five seconds for the process to be gone before
// it drops the handle. A second call finds the handle empty and does nothing.
void end(Child& child) {
    if (child.process) {
        ::TerminateProcess(child.process.get(), 9);
        ::WaitForSingleObject(child.process.get(), 5000);
        child.process.reset();
    }
}

// Seconds since 1970 of an ISO 8601 local time with offset ("2026-12-14T19:12:12+01:00").
std::optional<std::int64_t> parse_iso(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, oh = 0, om = 0;
    char sign = 0;
    // Exactly 25 characters and all nine fields are required, so a time with "Z" or with fractions
    // of a second gives nullopt.
    if (text.size() != 25 || std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d:%2d", &y, &mo, &d, &h,
                                         &mi, &s, &sign, &oh, &om) != 9)
        return std::nullopt;
    using namespace std::chrono;
    const sys_days date = year(y) / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d));
    const auto local = date.time_since_epoch() + hours(h) + minutes(mi) + seconds(s);
    const auto offset = (sign == '-' ? -1 : 1) * (hours(oh) + minutes(om));
    // Local time minus its offset is UTC: 19:12:12+01:00 counts as 18:12:12.
    return duration_cast<seconds>(local - offset).count();
}

TEST(WindowsProcessDetails, AChildStartedWithArgumentsReadsBack) {
    // Spaces, non-ASCII, an inner quote and trailing backslashes, split by the rules every program's
    // start-up code follows.
    const auto before = std::chrono::system_clock::now();
    Child child =
        start_waiting_child(L"\"two words\" na\u00EFve-\u03A9 \"say \\\"hi\\\"\" C:\\dir\\ \"end\\\\\"");
    ASSERT_TRUE(child.process);
    monitor::SystemSnapshot snapshot(platform::make_system_info);
    auto details = monitor::get_process_details(snapshot, child.pid);
    ASSERT_TRUE(details) << details.error();
    EXPECT_EQ(details->pid, child.pid);
    EXPECT_EQ(details->name, "test_platform.exe");
    EXPECT_EQ(details->path, platform::path_to_utf8(own_path()));
    ASSERT_TRUE(details->command_line);
    const std::vector<std::string> expected{platform::path_to_utf8(own_path()),
                                            "two words",
                                            "na\xC3\xAFve-\xCE\xA9",
                                            "say \"hi\"",
                                            "C:\\dir\\",
                                            "end\\"};
    EXPECT_EQ(*details->command_line, expected);
    EXPECT_EQ(details->parent_pid, ::GetCurrentProcessId());
    EXPECT_EQ(details->parent_name, "test_platform.exe");
    ASSERT_TRUE(details->threads);
    EXPECT_GE(*details->threads, 1u);
    ASSERT_TRUE(details->user);
    EXPECT_NE(details->user->find('\\'), std::string::npos) << "DOMAIN\\user: " << *details->user;
    EXPECT_EQ(details->kind, "lumivane_helper") << "started by the process asking";
    EXPECT_EQ(details->restricted, "");

    ASSERT_TRUE(details->started_at);
    auto started = parse_iso(*details->started_at);
    ASSERT_TRUE(started) << *details->started_at;
    // `started_at` holds whole seconds and `before` was taken ahead of the start, so two seconds
    // of difference are allowed.
    EXPECT_LE(std::abs(*started - std::chrono::system_clock::to_time_t(before)), 2) << *details->started_at;

    // The same pin as the list's: the creation time. Another start is another process.
    FILETIME created{}, exited{}, kernel{}, user{};
    ASSERT_TRUE(::GetProcessTimes(child.process.get(), &created, &exited, &kernel, &user));
    // FILETIME keeps a 64-bit count of 100 ns steps in two halves; the high one is widened before
    // the shift so that no bits are lost.
    const std::uint64_t creation =
        (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    EXPECT_EQ(details->start_time, std::to_string(creation));
    // The child still runs here: a pin off by a single step is enough to make it another process.
    auto other = monitor::get_process_details(snapshot, child.pid, creation + 1);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error(), "Process " + std::to_string(child.pid) + " is no longer running");
    end(child);
}

TEST(WindowsProcessDetails, AnEndedProcessIsNoLongerRunning) {
    Child child = start_waiting_child(L"x");
    ASSERT_TRUE(child.process);
    monitor::SystemSnapshot snapshot(platform::make_system_info);
    auto details = monitor::get_process_details(snapshot, child.pid);
    ASSERT_TRUE(details) << details.error();
    const auto pid = child.pid;
    end(child);
    const std::string gone = "Process " + std::to_string(pid) + " is no longer running";
    // The snapshot that has just seen the child alive is asked again, so an answer kept from then
    // would fail here.
    auto ended = monitor::get_process_details(snapshot, pid);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), gone);
    // The pin read while the child lived gives the same message as the bare id.
    auto pinned = monitor::get_process_details(snapshot, pid, std::stoull(details->start_time));
    ASSERT_FALSE(pinned);
    EXPECT_EQ(pinned.error(), gone);
    // An id above the signed 32-bit range also shows that the message prints it unsigned:
    // 4294967280, not -16.
    auto never = monitor::get_process_details(snapshot, 0xFFFFFFF0u);
    ASSERT_FALSE(never);
    EXPECT_EQ(never.error(), "Process 4294967280 is no longer running");
}

} // namespace
