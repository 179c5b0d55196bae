// Ending a process tree over a scripted table: who is taken, in which order, what is left and why.
#include <gtest/gtest.h>

#include "monitor/monitor.hpp"
#include "scripted_system_info.hpp"

using namespace lumivane;
using lumivane::scripted::ScriptedMonitor;

namespace {

// The pid these tests pass as LumiVane's own process.
constexpr std::uint32_t kOwn = 900;

// The name follows from the pid, so 11 becomes "p11" in the expected texts. `start` matters as
// much as `parent`: a process older than its supposed parent is not taken as its child.
platform::ProcessSample sample(std::uint32_t pid, std::uint32_t parent, std::uint64_t start) {
    platform::ProcessSample s{pid, "p" + std::to_string(pid), 0, 0.0f, start};
    s.parent_pid = parent;
    return s;
}

// Keeps the order of the result; a test that does not care about it sorts the pids first.
std::vector<std::uint32_t> failed_pids(const KillTreeResult& result) {
    std::vector<std::uint32_t> pids;
    for (const auto& f : result.failed)
        pids.push_back(f.pid);
    return pids;
}

TEST(KillProcessTree, EndsTheTreeDeepestFirstAndNothingElse) {
    ScriptedMonitor m;
    // From 10 the tree takes 11 and 13, and 12 through 11. 14 started at 90, before 10 did at 100,
    // so it is left out, and 15 with it because it hangs below 14. 20 is only a sibling of 10.
    m.script.table = {
        sample(1, 0, 1),     sample(10, 1, 100), sample(11, 10, 110), sample(12, 11, 120),
        sample(13, 10, 130), sample(14, 10, 90), // names 10 as parent but is older: another's child
        sample(15, 14, 140), sample(20, 1, 100),
    };
    // The 100 pins the root to its start time, which matches the table here.
    auto result = monitor::kill_process_tree(m.snapshot, 10, 100, kOwn);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->ended, 4u);
    EXPECT_EQ(result->ended_pids, (std::vector<std::uint32_t>{12, 11, 13, 10}));
    EXPECT_TRUE(result->failed.empty());
    // The kills reached the system in the order the result reports.
    EXPECT_EQ(m.script.kills, result->ended_pids);
}

TEST(KillProcessTree, MembersThatCannotBeEndedAreListedWithTheReason) {
    ScriptedMonitor m;
    m.script.table = {sample(10, 1, 100), sample(11, 10, 110), sample(12, 10, 120), sample(13, 10, 130)};
    // Outcomes are set by pid; 10 has none set and is ended normally.
    m.script.outcomes[11] = {platform::KillOutcome::denied, {}};
    m.script.outcomes[12] = {platform::KillOutcome::gone, {}}; // ended on its own meanwhile
    m.script.outcomes[13] = {platform::KillOutcome::timed_out, {}};
    auto result = monitor::kill_process_tree(m.snapshot, 10, std::nullopt, kOwn);
    ASSERT_TRUE(result.has_value()) << result.error();
    // 12 was already gone, so it counts neither as ended nor as failed. The root is still ended
    // although two of its children could not be.
    EXPECT_EQ(result->ended_pids, (std::vector<std::uint32_t>{10}));
    EXPECT_EQ(result->ended, 1u);
    ASSERT_EQ(failed_pids(*result), (std::vector<std::uint32_t>{11, 13}));
    EXPECT_EQ(result->failed[0].name, "p11");
    // The account to run as differs by platform, so its name is asked for rather than written out.
    EXPECT_EQ(result->failed[0].reason, "it belongs to another user or is protected. Run LumiVane as " +
                                            std::string(platform::privileged_account()) + " to end it.");
    EXPECT_TRUE(result->failed[1].reason.starts_with("it did not end within 5 seconds"))
        << result->failed[1].reason;
}

TEST(KillProcessTree, LumiVaneInsideTheTreeIsLeftRunningWithWhatRunsAboveAndBelowIt) {
    ScriptedMonitor m;
    // 10 (a terminal) -> 11 (a shell) -> kOwn -> 901 (its web view); 10 -> 12 and 11 -> 13 are others.
    m.script.table = {sample(10, 1, 100),     sample(11, 10, 110), sample(kOwn, 11, 120),
                      sample(901, kOwn, 130), sample(12, 10, 140), sample(13, 11, 150)};
    auto result = monitor::kill_process_tree(m.snapshot, 10, std::nullopt, kOwn);
    ASSERT_TRUE(result.has_value()) << result.error();
    // 13 lies two levels below the root and 12 one level, so 13 goes first although the table
    // lists it last.
    EXPECT_EQ(result->ended_pids, (std::vector<std::uint32_t>{13, 12}));
    EXPECT_EQ(m.script.kills, result->ended_pids);
    auto failed = failed_pids(*result);
    // Sorted because this test fixes which processes are left running, not the order they are
    // reported in.
    std::ranges::sort(failed);
    EXPECT_EQ(failed, (std::vector<std::uint32_t>{10, 11, kOwn, 901}));
    // Each survivor gets the reason for its place: LumiVane itself, what it started below it, and
    // 10 and 11 on the line above it.
    for (const auto& f : result->failed) {
        if (f.pid == kOwn)
            EXPECT_EQ(f.reason, "that is LumiVane itself; close its window to end it.");
        else if (f.pid == 901)
            EXPECT_EQ(f.reason, "it belongs to LumiVane, which is part of this tree and is left running.");
        else
            EXPECT_TRUE(f.reason.starts_with("LumiVane runs as part of this tree")) << f.reason;
    }
}

TEST(KillProcessTree, TheRootIsRefusedAsAKillWouldBe) {
    ScriptedMonitor m;
    // The flags set on this sample and the next are what the refusals go by.
    platform::ProcessSample kthreadd = sample(2, 0, 1);
    kthreadd.name = "kthreadd";
    kthreadd.system_thread = true;
    platform::ProcessSample zombie = sample(30, 1, 300);
    zombie.exited = true;
    m.script.table = {sample(1, 0, 1), kthreadd, sample(20, 1, 200), zombie, sample(kOwn, 1, 50)};
    struct Case {
        std::uint32_t pid;
        std::optional<std::uint64_t> start;
        std::string error;
    };
    // Each root is refused for a different cause: no such pid, a start of 201 where the table has
    // 200, a process that has exited but is still listed, LumiVane itself, and a kernel thread.
    const Case cases[] = {
        {4242, std::nullopt, "Process with PID 4242 not found"},
        {20, 201, "Process 20 has exited"},
        {30, std::nullopt,
         "Process 30 has exited and is only waiting for its parent program to collect it; there "
         "is nothing left to end"},
        {kOwn, std::nullopt,
         "LumiVane could not stop process 900 (p900): that is LumiVane itself; close its window to end it."},
        {2, std::nullopt,
         "LumiVane could not stop process 2 (kthreadd): it is a thread of the system's kernel, which cannot "
         "be "
         "ended."},
    };
    for (const auto& c : cases) {
        auto result = monitor::kill_process_tree(m.snapshot, c.pid, c.start, kOwn);
        ASSERT_FALSE(result.has_value()) << c.pid;
        EXPECT_EQ(result.error(), c.error);
    }
    // A refused root means nothing at all is killed, not even its children.
    EXPECT_TRUE(m.script.kills.empty());
}

TEST(KillProcessTree, AProcessStartedAfterTheListingIsTakenToo) {
    ScriptedMonitor m;
    m.script.table = {sample(10, 1, 100), sample(11, 10, 110)};
    std::vector<int> rounds;
    // The callback runs after each listing with its number from 0, which lets the test change the
    // table between two listings.
    auto result = monitor::kill_process_tree(m.snapshot, 10, 100, kOwn, [&](int round) {
        rounds.push_back(round);
        // 12 starts at 115, after its parent 11 at 110, so the next listing counts it as a child.
        // Adding it in round 0 alone lets round 1 find nothing new and end the loop.
        if (round == 0) // 11 starts a child just after the first listing
            m.script.table.push_back(sample(12, 11, 115));
    });
    ASSERT_TRUE(result.has_value()) << result.error();
    // 12 was found last but is the deepest, so it is still ended first.
    EXPECT_EQ(result->ended_pids, (std::vector<std::uint32_t>{12, 11, 10}));
    EXPECT_EQ(rounds, (std::vector<int>{0, 1})) << "listed again until nothing new appeared";
}

} // namespace
