/*
 * Checks when repeated scans of a process table yield a memory growth warning, and how that
 * warning is worded, filtered and ordered. A MemoryHistory passed to successive
 * check_memory_growth calls carries samples from one scan to the next, so the order of calls is
 * part of each scenario. A warning needs four samples at least, growth of 60 MB or more from the
 * oldest kept sample, and a newest sample of 120 MB or more.
 */
#include <gtest/gtest.h>

#include "monitor/memory_growth.hpp"
#include "scripted_system_info.hpp"

using namespace lumivane;
using lumivane::scripted::kMb;
using Lines = std::vector<std::string>;
using Table = std::vector<platform::ProcessSample>;

namespace {

// Feeds one process through a fresh history, one scan per sample, and returns the last scan's lines.
Lines after_samples(const std::vector<std::uint64_t>& samples_mb, const std::string& name = "app.exe") {
    // A local history keeps table cases independent, while the constant id 7 below ties the
    // samples of one call together.
    monitor::MemoryHistory history;
    // Overwritten on each scan, so a warning raised midway is lost unless the final scan raises it
    // too.
    Lines lines;
    for (auto mb : samples_mb)
        lines = monitor::check_memory_growth(history, Table{{7, name, mb * kMb, 0.0f}});
    return lines;
}

TEST(MemoryGrowth, JudgesOldestAgainstNewestOfTheLastSix) {
    struct Case {
        std::vector<std::uint64_t> samples;
        Lines lines;
    };
    // Near misses fail one limit each: 129 - 70 is 59, while 119 - 50 is 69 but ends below 120. In
    // the seven-sample case starting at 50, keeping that value would give +150 MB ~300%. The last
    // case works out at 4999999900%, above the 32-bit maximum that is printed.
    const Case cases[] = {
        {{100, 200, 300}, {}},
        {{100, 200, 300, 400}, {"app.exe memory usage is growing (+300 MB ~300%)"}},
        {{100, 110, 130, 160}, {"app.exe memory usage is growing (+60 MB ~60%)"}},
        {{70, 90, 100, 129}, {}},                                                // growth 59
        {{50, 80, 100, 119}, {}},                                                // newest below 120
        {{60, 60, 60, 120}, {"app.exe memory usage is growing (+60 MB ~100%)"}}, // both limits met exactly
        {{200, 150, 100, 300},
         {"app.exe memory usage is growing (+100 MB ~50%)"}},                   // middle samples play no part
        {{300, 250, 220, 200}, {}},                                             // shrinking
        {{0, 50, 100, 150}, {"app.exe memory usage is growing (+150 MB ~0%)"}}, // oldest under 1 MB
        {{100, 100, 100, 100, 100, 100, 200}, {"app.exe memory usage is growing (+100 MB ~100%)"}},
        {{50, 100, 100, 100, 100, 100, 200},
         {"app.exe memory usage is growing (+100 MB ~100%)"}},                      // 50 dropped
        {{150, 150, 150, 250}, {"app.exe memory usage is growing (+100 MB ~66%)"}}, // truncated, not rounded
        {{1, 1, 1, 50'000'000}, {"app.exe memory usage is growing (+49999999 MB ~4294967295%)"}}, // saturates
    };
    for (const auto& c : cases) {
        EXPECT_EQ(after_samples(c.samples), c.lines) << ::testing::PrintToString(c.samples);
    }
}

TEST(MemoryGrowth, PercentIsComputedInSinglePrecision) {
    // 163 / 5 * 100 is 3259.9998 in single precision (3260.0000000000005 in double) and truncates to 3259.
    EXPECT_EQ(after_samples({5, 5, 5, 168}), (Lines{"app.exe memory usage is growing (+163 MB ~3259%)"}));
}

TEST(MemoryGrowth, SamplesAreWholeMegabytesRoundedDown) {
    monitor::MemoryHistory history;
    Lines lines;
    // The last value floors to 119, so growth is 59 and both limits are missed by one.
    for (std::uint64_t bytes : {60 * kMb, 60 * kMb, 60 * kMb, 120 * kMb - 1})
        lines = monitor::check_memory_growth(history, Table{{7, "app", bytes, 0.0f}});
    EXPECT_TRUE(lines.empty()) << "119.99 MB is a sample of 119";
}

TEST(MemoryGrowth, IgnoredNamesAreNeverJudged) {
    // Matching disregards case and also finds a word inside a longer name, as in "myDWMtool". The
    // samples used are ones that do warn for "app.exe", so an empty result must come from the
    // name.
    for (const char* name : {"svchost.exe", "SVCHOST", "dwm.exe", "myDWMtool", "System", "FileSystemWatcher",
                             "Idle", "Registry", "TaskHostW.exe", "Service Host: Local", "RuntimeBroker.exe",
                             "fontdrvhost", "SearchHost.exe", "WmiPrvSE.exe", "TAS\u212AHOST"}) {
        // The Kelvin sign lower-cases to a plain "k" under full Unicode case mapping.
        EXPECT_TRUE(after_samples({100, 200, 300, 400}, name).empty()) << name;
    }
    EXPECT_FALSE(after_samples({100, 200, 300, 400}, "Service  Host").empty())
        << "two spaces are not the word";
}

TEST(MemoryGrowth, LinesSortedByBytesWithoutRepeatsAndAtMostThree) {
    monitor::MemoryHistory history;
    // Ids 2 and 6 share a name and produce identical text, which must collapse into one line.
    Table table{{1, "b.exe", 0, 0.0f}, {2, "A.exe", 0, 0.0f},        {3, "c.exe", 0, 0.0f},
                {4, "a.exe", 0, 0.0f}, {5, "\xC3\xA9.exe", 0, 0.0f}, {6, "A.exe", 0, 0.0f}};
    Lines lines;
    for (std::uint64_t mb : {100u, 100u, 100u, 500u}) {
        // c.exe grows by 800 MB, twice as much as the others, yet is cut: order follows the text,
        // not the growth.
        for (auto& p : table)
            p.working_set = (p.pid == 3 ? mb * 2 : mb) * kMb;
        lines = monitor::check_memory_growth(history, table);
    }
    EXPECT_EQ(lines, (Lines{"A.exe memory usage is growing (+400 MB ~400%)",
                            "a.exe memory usage is growing (+400 MB ~400%)",
                            "b.exe memory usage is growing (+400 MB ~400%)"}));
}

TEST(MemoryGrowth, AProcessMissingFromAScanStartsAgain) {
    monitor::MemoryHistory history;
    Table present{{7, "app", 0, 0.0f}};
    auto feed = [&](std::uint64_t mb) {
        present[0].working_set = mb * kMb;
        return monitor::check_memory_growth(history, present);
    };
    feed(100), feed(100), feed(100);
    // A scan without id 7 discards its three samples. Had they survived, the next feed of 200
    // would be a fourth sample and warn with +100 MB.
    EXPECT_TRUE(monitor::check_memory_growth(history, Table{{8, "other", 0, 0.0f}}).empty());
    EXPECT_TRUE(feed(200).empty());
    EXPECT_TRUE(feed(300).empty());
    EXPECT_TRUE(feed(400).empty()) << "only three samples since it came back";
    // Growth counts from 200, the first sample after the gap; an older 100 would have given +400
    // MB.
    EXPECT_EQ(feed(500), (Lines{"app memory usage is growing (+300 MB ~150%)"}));
}

TEST(MemoryGrowth, AnIgnoredProcessStillKeepsItsIdsHistory) {
    // The id is seen, so the entry stays; the ignored name adds no sample.
    monitor::MemoryHistory history;
    // The id stays 7 while the name varies, so both names address the same history entry.
    auto feed = [&](const char* name, std::uint64_t mb) {
        return monitor::check_memory_growth(history, Table{{7, name, mb * kMb, 0.0f}});
    };
    feed("app", 100), feed("app", 150), feed("app", 200);
    EXPECT_TRUE(feed("svchost", 900).empty());
    // This is the fourth stored sample, measured from 100. Had the svchost scan cleared the entry,
    // 250 would be a first sample and give no line.
    EXPECT_EQ(feed("app", 250), (Lines{"app memory usage is growing (+150 MB ~150%)"}));
}

} // namespace
