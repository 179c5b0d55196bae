// The process table and kill on Windows (run under Wine in the tests, where the table holds Wine's
// own processes).
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "monitor/kill_reasons.hpp"
#include "monitor/monitor.hpp"
#include "platform/native_handle.hpp"
#include "platform/system_info.hpp"
#include "platform/windows/process_handle.hpp"

using namespace lumivane;

namespace {

struct Child {
    platform::UniqueHandle process;
    std::uint32_t pid = 0;
};

// A copy of this program that waits to be killed; with `tree`, it first starts another such copy.
Child start_waiting_child(bool tree = false) {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    std::wstring line = L"\"" + self + L"\"";
    ::SetEnvironmentVariableW(L"LUMIVANE_WAIT_CHILD", tree ? L"tree" : L"1");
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

std::wstring ready_event_name(std::uint32_t pid) {
    return L"Local\\lumivane-test-waiting-" + std::to_wstring(pid);
}

// With LUMIVANE_WAIT_CHILD set, this test program is a child that waits to be killed. Once it has
// started (and, with `tree`, started its own child) it says so through an event named after its pid.
const bool waiting_child = [] {
    wchar_t mode[8] = {};
    if (::GetEnvironmentVariableW(L"LUMIVANE_WAIT_CHILD", mode, 8) == 0)
        return false;
    if (std::wstring(mode) == L"tree") {
        Child grandchild = start_waiting_child();
        (void)grandchild.process.release(); // left to the tree's end
    }
    (void)::CreateEventW(nullptr, TRUE, TRUE, ready_event_name(::GetCurrentProcessId()).c_str());
    ::Sleep(60000);
    ::ExitProcess(3);
}();

// Waits up to 10 s for a waiting child to say it has started. One Wine run hung, its server gone, in
// the tree test below while the child may still have been starting the grandchild when the tree was
// held still and ended; the tests end trees whose members are up.
bool started(std::uint32_t pid) {
    for (int tries = 0; tries < 1000; ++tries) {
        platform::UniqueHandle ready(::OpenEventW(SYNCHRONIZE, FALSE, ready_event_name(pid).c_str()));
        if (ready)
            return true;
        ::Sleep(10);
    }
    return false;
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

// The pid of a process whose parent is `parent`, 0 when none is listed.
std::uint32_t child_of(std::uint32_t parent, monitor::SystemSnapshot& snapshot) {
    for (const auto& p : monitor::get_processes(snapshot))
        if (p.parent_pid == parent)
            return p.pid;
    return 0;
}

TEST(WindowsSystemInfo, ParentsAndKindsComeFromTheListing) {
    Child child = start_waiting_child();
    ASSERT_TRUE(child.process);
    monitor::SystemSnapshot snapshot(platform::make_system_info);
    const auto own = ::GetCurrentProcessId();
    EXPECT_EQ(platform::current_process_id(), own);
    bool seen_self = false, seen_child = false;
    for (const auto& p : monitor::get_processes(snapshot)) {
        if (p.pid == own) {
            seen_self = true;
            EXPECT_EQ(p.kind, "lumivane");
        } else if (p.pid == child.pid) {
            seen_child = true;
            EXPECT_EQ(p.parent_pid, own);
            EXPECT_EQ(p.kind, "lumivane_helper");
        } else {
            EXPECT_NE(p.kind, "system_thread") << "Windows has no kernel threads in its list";
        }
    }
    EXPECT_TRUE(seen_self);
    EXPECT_TRUE(seen_child);
    ::TerminateProcess(child.process.get(), 9);
}

TEST(WindowsSystemInfo, KillFailuresSayWhy) {
    monitor::SystemSnapshot snapshot(platform::make_system_info);
    // LumiVane itself.
    const auto own = ::GetCurrentProcessId();
    auto self = monitor::kill_process(snapshot, own);
    ASSERT_FALSE(self.has_value());
    EXPECT_EQ(self.error(), "LumiVane could not stop process " + std::to_string(own) +
                                " (test_platform.exe): that is LumiVane itself; close its window to end it.");
    // A process that has ended: by pid alone not found, with its start the one the caller saw is gone.
    Child child = start_waiting_child();
    ASSERT_TRUE(child.process);
    std::string start;
    for (const auto& p : monitor::get_processes(snapshot))
        if (p.pid == child.pid)
            start = p.start_time;
    ASSERT_FALSE(start.empty());
    ::TerminateProcess(child.process.get(), 9);
    ::WaitForSingleObject(child.process.get(), 5000);
    child.process.reset();
    auto gone = monitor::kill_process(snapshot, child.pid);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), "Process with PID " + std::to_string(child.pid) + " not found");
    auto pinned = monitor::kill_process_tree(snapshot, child.pid, std::stoull(start));
    ASSERT_FALSE(pinned.has_value());
    EXPECT_EQ(pinned.error(), "Process with PID " + std::to_string(child.pid) + " not found");
    // Refused by the system: Wine grants every process to every caller, so the refusal comes from a
    // handle without the right to end the process, which the system checks the same way.
    Child target = start_waiting_child();
    ASSERT_TRUE(target.process);
    platform::UniqueHandle weak(::OpenProcess(SYNCHRONIZE, FALSE, target.pid));
    ASSERT_TRUE(weak);
    auto refused = platform::make_process_handle(std::move(weak))->kill();
    EXPECT_EQ(refused.outcome, platform::KillOutcome::denied) << refused.detail;
    EXPECT_EQ(::WaitForSingleObject(target.process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "still runs";
    EXPECT_EQ(monitor::kill_reason(refused),
              "it belongs to another user or is protected. Run LumiVane as administrator to end it.");
    ::TerminateProcess(target.process.get(), 9);
}

TEST(WindowsSystemInfo, ATreeOfTwoIsEndedDeepestFirst) {
    Child child = start_waiting_child(true);
    ASSERT_TRUE(child.process);
    monitor::SystemSnapshot snapshot(platform::make_system_info);
    std::uint32_t grandchild = 0;
    for (int tries = 0; tries < 500 && grandchild == 0; ++tries) {
        grandchild = child_of(child.pid, snapshot);
        if (grandchild == 0)
            ::Sleep(10);
    }
    ASSERT_NE(grandchild, 0u) << "the child did not start its own";
    ASSERT_TRUE(started(child.pid) && started(grandchild)) << "the tree did not come up";
    platform::UniqueHandle second(::OpenProcess(SYNCHRONIZE, FALSE, grandchild));
    ASSERT_TRUE(second);
    auto result = monitor::kill_process_tree(snapshot, child.pid);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->ended, 2u);
    EXPECT_EQ(result->ended_pids, (std::vector<std::uint32_t>{grandchild, child.pid}));
    EXPECT_TRUE(result->failed.empty());
    EXPECT_EQ(::WaitForSingleObject(child.process.get(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(::WaitForSingleObject(second.get(), 5000), static_cast<DWORD>(WAIT_OBJECT_0));
}

} // namespace
