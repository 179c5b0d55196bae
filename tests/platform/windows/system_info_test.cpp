// The process table and kill on Windows (run under Wine in the tests, where the table holds Wine's
// own processes).
#include <windows.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "monitor/monitor.hpp"
#include "platform/native_handle.hpp"
#include "platform/system_info.hpp"

using namespace lumivane;

namespace {

// With LUMIVANE_WAIT_CHILD set, this test program is a child that waits to be killed.
const bool waiting_child = [] {
    if (::GetEnvironmentVariableW(L"LUMIVANE_WAIT_CHILD", nullptr, 0) == 0)
        return false;
    ::Sleep(60000);
    ::ExitProcess(3);
}();

struct Child {
    platform::UniqueHandle process;
    std::uint32_t pid = 0;
};

Child start_waiting_child() {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring line = L"\"" + self + L"\"";
    ::SetEnvironmentVariableW(L"LUMIVANE_WAIT_CHILD", L"1");
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    BOOL started = ::CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                    &startup, &info);
    ::SetEnvironmentVariableW(L"LUMIVANE_WAIT_CHILD", nullptr);
    if (!started)
        return {};
    ::CloseHandle(info.hThread);
    return {platform::UniqueHandle(info.hProcess), info.dwProcessId};
}

const platform::ProcessSample* find(const platform::SystemInfo& info, std::uint32_t pid) {
    auto all = info.processes();
    auto it = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.pid == pid; });
    return it == all.end() ? nullptr : &*it;
}

TEST(WindowsSystemInfo, MachineFiguresAndOurOwnProcess) {
    auto info = platform::make_system_info();
    ::Sleep(50);
    info->refresh();
    EXPECT_GT(info->total_memory(), 0u);
    EXPECT_LE(info->available_memory(), info->total_memory());
    EXPECT_GE(info->global_cpu(), 0.0f);
    EXPECT_LE(info->global_cpu(), 100.0f);
    const auto* self = find(*info, ::GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->name, "test_platform.exe");
    EXPECT_GT(self->working_set, 0u);
    EXPECT_EQ(info->open_process(0xFFFFFFF0u), nullptr); // not in the table
}

TEST(WindowsSystemInfo, AListedChildIsKilledAndThenGone) {
    Child child = start_waiting_child();
    ASSERT_TRUE(child.process);
    auto info = platform::make_system_info();
    const auto* listed = find(*info, child.pid);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->name, "test_platform.exe");

    auto handle = info->open_process(child.pid);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->kill());
    EXPECT_EQ(::WaitForSingleObject(child.process.get(), 0), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeProcess(child.process.get(), &code);
    EXPECT_NE(code, 3u); // ended by the kill, not by its own timer

    child.process.reset();
    info->refresh();
    EXPECT_EQ(find(*info, child.pid), nullptr);
}

TEST(WindowsSystemInfo, AProcessThatEndedSinceTheRefreshIsNotOpened) {
    Child child = start_waiting_child();
    ASSERT_TRUE(child.process);
    auto info = platform::make_system_info();
    ASSERT_NE(find(*info, child.pid), nullptr);
    ::TerminateProcess(child.process.get(), 9);
    ::WaitForSingleObject(child.process.get(), 5000);
    child.process.reset();
    EXPECT_EQ(info->open_process(child.pid), nullptr);
}

TEST(WindowsSystemInfo, AKillCarriesTheCreationTimeAndRefusesAnother) {
    Child child = start_waiting_child();
    ASSERT_TRUE(child.process);
    monitor::SystemSnapshot snapshot(platform::make_system_info);
    std::string start;
    for (const auto& p : monitor::get_processes(snapshot))
        if (p.pid == child.pid)
            start = p.start_time;
    FILETIME created{}, exited{}, kernel{}, user{};
    ASSERT_TRUE(::GetProcessTimes(child.process.get(), &created, &exited, &kernel, &user));
    const std::uint64_t creation =
        (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    EXPECT_EQ(start, std::to_string(creation)) << "the creation FILETIME in 100-ns units";

    // The pid with another start is another process: refused, and the child keeps running.
    auto refused = monitor::kill_process(snapshot, child.pid, creation + 1);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Process " + std::to_string(child.pid) + " has exited");
    EXPECT_EQ(::WaitForSingleObject(child.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    auto killed = monitor::kill_process(snapshot, child.pid, creation);
    ASSERT_TRUE(killed.has_value()) << killed.error();
    EXPECT_TRUE(*killed);
    EXPECT_EQ(::WaitForSingleObject(child.process.get(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));
}

} // namespace
