/*
 * Drives the process list and the kill command against a scripted process table instead of the
 * real machine. Each test fills the script's table, calls the monitor through its snapshot and
 * checks the returned rows or the error text. Tests change the table between calls to play
 * processes that grow, end or give their pid to another. The script also records each kill
 * attempt, which lets a test tell a refusal made beforehand from an attempt that failed.
 */
#include <gtest/gtest.h>

#include "monitor/monitor.hpp"
#include "scripted_system_info.hpp"

using namespace lumivane;
using lumivane::scripted::kMb;
using lumivane::scripted::ScriptedMonitor;

namespace {

TEST(GetProcesses, ListsEveryProcessBusiestFirst) {
    ScriptedMonitor m;
    // The rows are out of order on purpose, and two share a name, so sorting by CPU and keeping
    // both workers are visible in the result.
    m.script.table = {{10, "svchost.exe", 5 * kMb, 0.5f},
                      {11, "worker", kMb - 1, 150.0f},
                      {12, "worker", kMb, 20.0f},
                      {13, "System", 0, 0.0f},
                      {14, "big", 16'640'000'000, 312.5f}};
    auto list = monitor::get_processes(m.snapshot);
    ASSERT_EQ(list.size(), 5u);
    std::vector<std::uint32_t> order;
    for (const auto& p : list)
        order.push_back(p.pid);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{14, 11, 12, 10, 13}));
    EXPECT_EQ(list[0].name, "big");
    EXPECT_EQ(list[0].cpu, 312.5f) << "CPU is per logical processor, never divided";
    // Megabytes are whole units of 1,048,576 bytes, rounded down: 16,640,000,000 bytes are
    // 15869.14 of them.
    EXPECT_EQ(list[0].memory_mb, 15869u);
    EXPECT_EQ(list[1].memory_mb, 0u) << "1,048,575 bytes";
    EXPECT_EQ(list[2].memory_mb, 1u) << "1,048,576 bytes";
    EXPECT_EQ(list[1].name, list[2].name);

    // The same snapshot must notice the emptied table, so a list is not served from an earlier
    // reading.
    m.script.table.clear();
    EXPECT_TRUE(monitor::get_processes(m.snapshot).empty());
}

TEST(GetProcesses, ReadsAFreshTableAndFeedsNoMemoryHistory) {
    ScriptedMonitor m;
    m.script.table = {{7, "leaky", 100 * kMb, 1.0f}};
    monitor::get_lumivane_status(m.snapshot, m.history);
    // The process grows from 100 to 400 MB, which could look like a leak, but the 200 and 300 MB
    // steps are seen only by the list.
    for (std::uint64_t mb : {200u, 300u, 400u}) {
        m.script.table[0].working_set = mb * kMb;
        EXPECT_EQ(monitor::get_processes(m.snapshot).at(0).memory_mb, mb);
    }
    auto report = monitor::get_lumivane_status(m.snapshot, m.history);
    EXPECT_EQ(report.score, 100u) << "only two scans sampled the process";
    // All five calls share one reader; a new one per call would lose the earlier reading that CPU
    // figures are measured from.
    EXPECT_EQ(m.script.readers_made, 1);
}

TEST(KillProcess, EndsAListedProcessAndReportsTheOutcome) {
    ScriptedMonitor m;
    m.script.table = {{41, "a", 0, 0.0f}, {42, "b", 0, 0.0f}};
    EXPECT_EQ(monitor::kill_process(m.snapshot, 42), true);
    // A failed kill is no longer a bare false: it says why (each reason in the table below).
    m.script.kill_succeeds = false;
    EXPECT_FALSE(monitor::kill_process(m.snapshot, 41).has_value());
    // Pid 41 is recorded although its kill failed, so the attempt did reach the system.
    EXPECT_EQ(m.script.kills, (std::vector<std::uint32_t>{42, 41}));
}

TEST(KillProcess, AFailureSaysWhyAndWhatToDo) {
    using platform::KillOutcome;
    // The account name differs between platforms, so the expected text takes it from the same
    // function instead of spelling it out.
    const std::string admin(platform::privileged_account());
    const std::string stop = "LumiVane could not stop process 41 (editor): ";
    struct Case {
        KillOutcome outcome;
        const char* detail;
        std::string error;
    };
    const Case cases[] = {
        {KillOutcome::denied, "",
         stop + "it belongs to another user or is protected. Run LumiVane as " + admin + " to end it."},
        {KillOutcome::timed_out, "",
         stop + "it did not end within 5 seconds. It may be waiting for a device or a network drive; try "
                "again in a moment."},
        {KillOutcome::gone, "", "Process 41 has exited"},
        {KillOutcome::failed, "Bad file descriptor (os error 9)",
         stop + "the system refused: Bad file descriptor (os error 9)."},
    };
    // Every outcome is tried without a start time and with the matching 700; the message must not
    // depend on it. The own pid 9999 is not in the table, so the refusal to stop LumiVane itself
    // plays no part.
    for (const auto& c : cases) {
        ScriptedMonitor m;
        m.script.table = {{41, "editor", 0, 0.0f, 700}};
        m.script.kill_succeeds = false;
        m.script.failure = platform::KillResult{c.outcome, c.detail};
        for (auto start : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{700}}) {
            auto answer = monitor::kill_process(m.snapshot, 41, start, 9999);
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error(), c.error);
        }
    }
}

TEST(KillProcess, LumiVaneItselfAndKernelThreadsAreRefusedBeforeAnyAttempt) {
    ScriptedMonitor m;
    platform::ProcessSample kworker{3, "kworker/0:1", 0, 0.0f, 5};
    kworker.system_thread = true;
    m.script.table = {{77, "lumivane", 0, 0.0f, 100}, kworker};
    // The third argument leaves the start time open and the fourth names 77 as LumiVane's own pid.
    auto own = monitor::kill_process(m.snapshot, 77, std::nullopt, 77);
    ASSERT_FALSE(own.has_value());
    EXPECT_EQ(own.error(), "LumiVane could not stop process 77 (lumivane): that is LumiVane itself; close "
                           "its window to end it.");
    // The start time 5 matches the table, so the refusal can only come from the kernel thread
    // flag.
    auto kernel = monitor::kill_process(m.snapshot, 3, 5, 77);
    ASSERT_FALSE(kernel.has_value());
    EXPECT_EQ(kernel.error(),
              "LumiVane could not stop process 3 (kworker/0:1): it is a thread of the system's "
              "kernel, which cannot be ended.");
    EXPECT_TRUE(m.script.kills.empty());
}

TEST(KillProcess, APidNotInTheFreshTableIsNotFound) {
    ScriptedMonitor m;
    m.script.table = {{42, "b", 0, 0.0f}};
    ASSERT_EQ(monitor::get_processes(m.snapshot).size(), 1u);
    m.script.table.clear(); // ended after the list was shown
    // Pid 42 was listed a moment ago, while 0 and the largest 32-bit value are the ends of the
    // range. The earlier list does not keep 42 alive, as the kill looks in a fresh table.
    for (std::uint32_t pid : {42u, 0u, 4294967295u}) {
        auto result = monitor::kill_process(m.snapshot, pid);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "Process with PID " + std::to_string(pid) + " not found");
    }
    EXPECT_TRUE(m.script.kills.empty());
}

TEST(KillProcess, AStartTimeBindsTheKillToTheProcessThatWasListed) {
    ScriptedMonitor m;
    m.script.table = {{42, "editor", 0, 0.0f, 5000}};
    auto listed = monitor::get_processes(m.snapshot);
    ASSERT_EQ(listed.at(0).start_time, "5000");
    // The editor ended and its pid went to a newer process.
    m.script.table = {{42, "newcomer", 0, 0.0f, 5900}};
    // Pid 42 exists, but 5000 is not its start of 5900, so the newcomer must be left alone.
    auto refused = monitor::kill_process(m.snapshot, 42, 5000);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "Process 42 has exited");
    EXPECT_TRUE(m.script.kills.empty());
    // The same start, or none at all, ends the process that holds the pid.
    EXPECT_EQ(monitor::kill_process(m.snapshot, 42, 5900), true);
    EXPECT_EQ(monitor::kill_process(m.snapshot, 42), true);
    EXPECT_EQ(m.script.kills, (std::vector<std::uint32_t>{42, 42}));
    // Gone altogether: not found, with or without a start time.
    m.script.table.clear();
    // The pid is looked up before the start is compared, so an absent process is "not found" and
    // not "has exited".
    EXPECT_EQ(monitor::kill_process(m.snapshot, 42, 5900).error(), "Process with PID 42 not found");
}

TEST(KillProcess, AProcessThatHasExitedAndWaitsForItsParentIsRefusedAndNotListed) {
    ScriptedMonitor m;
    // The last value marks pid 42 as exited but not yet collected by its parent.
    m.script.table = {{41, "parent", 0, 0.0f, 4000}, {42, "defunct", 0, 0.0f, 5000, true}};
    auto listed = monitor::get_processes(m.snapshot);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].pid, 41u);
    // Giving the correct start time does not change the refusal, because the process has already
    // ended.
    for (auto start : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{5000}}) {
        auto refused = monitor::kill_process(m.snapshot, 42, start);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().starts_with("Process 42 has exited and is only waiting for its parent"))
            << refused.error();
    }
    EXPECT_TRUE(m.script.kills.empty());
}

} // namespace
