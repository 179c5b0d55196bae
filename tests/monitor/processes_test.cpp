#include <gtest/gtest.h>

#include "monitor/monitor.hpp"
#include "scripted_system_info.hpp"

using namespace lumivane;
using lumivane::scripted::kMb;
using lumivane::scripted::ScriptedMonitor;

namespace {

TEST(GetProcesses, ListsEveryProcessBusiestFirst) {
    ScriptedMonitor m;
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
    EXPECT_EQ(list[0].memory_mb, 15869u);
    EXPECT_EQ(list[1].memory_mb, 0u) << "1,048,575 bytes";
    EXPECT_EQ(list[2].memory_mb, 1u) << "1,048,576 bytes";
    EXPECT_EQ(list[1].name, list[2].name);

    m.script.table.clear();
    EXPECT_TRUE(monitor::get_processes(m.snapshot).empty());
}

TEST(GetProcesses, ReadsAFreshTableAndFeedsNoMemoryHistory) {
    ScriptedMonitor m;
    m.script.table = {{7, "leaky", 100 * kMb, 1.0f}};
    monitor::get_lumivane_status(m.snapshot, m.history);
    for (std::uint64_t mb : {200u, 300u, 400u}) {
        m.script.table[0].working_set = mb * kMb;
        EXPECT_EQ(monitor::get_processes(m.snapshot).at(0).memory_mb, mb);
    }
    auto report = monitor::get_lumivane_status(m.snapshot, m.history);
    EXPECT_EQ(report.score, 100u) << "only two scans sampled the process";
    EXPECT_EQ(m.script.readers_made, 1);
}

TEST(KillProcess, EndsAListedProcessAndReportsTheOutcome) {
    ScriptedMonitor m;
    m.script.table = {{41, "a", 0, 0.0f}, {42, "b", 0, 0.0f}};
    EXPECT_EQ(monitor::kill_process(m.snapshot, 42), true);
    m.script.kill_succeeds = false;
    EXPECT_EQ(monitor::kill_process(m.snapshot, 41), false);
    EXPECT_EQ(m.script.kills, (std::vector<std::uint32_t>{42, 41}));
}

TEST(KillProcess, APidNotInTheFreshTableIsNotFound) {
    ScriptedMonitor m;
    m.script.table = {{42, "b", 0, 0.0f}};
    ASSERT_EQ(monitor::get_processes(m.snapshot).size(), 1u);
    m.script.table.clear(); // ended after the list was shown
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
    EXPECT_EQ(monitor::kill_process(m.snapshot, 42, 5900).error(), "Process with PID 42 not found");
}

TEST(KillProcess, AProcessThatHasExitedAndWaitsForItsParentIsRefusedAndNotListed) {
    ScriptedMonitor m;
    m.script.table = {{41, "parent", 0, 0.0f, 4000}, {42, "defunct", 0, 0.0f, 5000, true}};
    auto listed = monitor::get_processes(m.snapshot);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].pid, 41u);
    for (auto start : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{5000}}) {
        auto refused = monitor::kill_process(m.snapshot, 42, start);
        ASSERT_FALSE(refused.has_value());
        EXPECT_TRUE(refused.error().starts_with("Process 42 has exited and is only waiting for its parent"))
            << refused.error();
    }
    EXPECT_TRUE(m.script.kills.empty());
}

} // namespace
