/*
 * Feeds scripted CPU, memory and process readings to the status scan and compares the report with
 * exact values: score, deductions, analysis lines, busiest processes and summary text. Each test
 * fills the script inside a ScriptedMonitor and calls scan(), which reads through that monitor's
 * own snapshot and memory history. Both persist between calls, so repeated scans on one monitor
 * form a sequence, which the growth and reader tests rely on, while a new monitor starts with no
 * past. Analysis lines and deductions are compared as ordered lists, so a changed order fails just
 * as a changed text does.
 */
#include <gtest/gtest.h>

#include "monitor/monitor.hpp"
#include "scripted_system_info.hpp"

using namespace lumivane;
using lumivane::scripted::kMb;
using lumivane::scripted::ScriptedMonitor;
using Lines = std::vector<std::string>;

namespace {

// The CPU line goes by range: normal below 35 %, active from 35 %, high from 70 %, where the note
// follows as a second line.
constexpr const char* kNormal = "System load looks normal right now";
constexpr const char* kActive = "System load is active but still within a healthy range";
constexpr const char* kHighCpu = "High CPU activity detected during this scan";
constexpr const char* kHighCpuNote = "This is only a concern if it stays high while you notice lag";
constexpr const char* kRamOk = "RAM usage is comfortable for your current workload";
constexpr const char* kRamModerate = "RAM usage is moderately high, but still acceptable";
constexpr const char* kRamHigh = "RAM usage is very high and may affect heavier games or multitasking";
// Closes the analysis only while CPU is below 35 % and RAM below 75 %, so RAM at exactly 75 %
// still reads as acceptable but loses this line.
constexpr const char* kNoIssues = "No critical performance issues detected";

platform::ProcessSample process(std::uint32_t pid, std::string name, float cpu = 0.0f, std::uint64_t mb = 1) {
    return {pid, std::move(name), mb * kMb, cpu};
}

// Used memory as thousandths of a 1000 MB machine, so the used share is exactly used_mb / 10 percent.
void set_memory(ScriptedMonitor& m, std::uint64_t used_mb) {
    m.script.total = 1000 * kMb;
    // used_mb must not exceed 1000, or the unsigned subtraction wraps to a huge available figure.
    m.script.available = (1000 - used_mb) * kMb;
}

// One call is one scan and adds to the monitor's history, so the number of calls matters wherever
// growth is judged.
StatusReport scan(ScriptedMonitor& m) {
    return monitor::get_lumivane_status(m.snapshot, m.history);
}

using Deductions = std::vector<ScoreDeduction>;

// Deductions add up instead of replacing each other: CPU at 80 % costs 8 + 12 for the two
// thresholds and 6 for the high activity finding, 26 in all. The "above" entries are strict, while
// the high ones already apply at exactly 70 % CPU and 85 % RAM.
const ScoreDeduction kCpu50{8, "CPU above 50%"}, kCpu75{12, "CPU above 75%"}, kRam80{8, "RAM above 80%"},
    kRam90{12, "RAM above 90%"}, kCpuHigh{6, "high CPU activity"}, kRamVeryHigh{6, "very high RAM usage"},
    kGrowth{4, "memory growth"};

std::uint32_t points(const Deductions& deductions) {
    std::uint32_t sum = 0;
    for (const auto& d : deductions)
        sum += d.points;
    return sum;
}

struct ScoreCase {
    float cpu;
    std::uint64_t used_mb; // of 1000
    float ram_percent;
    std::uint32_t score;
    Lines analysis;
    Deductions deductions;
};

TEST(StatusScan, ScoreFindingsAndDeductionsAtEachBoundary) {
    // Neighbouring rows sit on or just beside a threshold. At 70.0 % CPU and 80.1 % RAM, for
    // example, CPU costs 8 + 6 and RAM 8, leaving 78. The deductions list both CPU thresholds
    // first, then the RAM ones, then the high findings.
    const ScoreCase cases[] = {
        {20.0f, 500, 50.0f, 100, {kNormal, kRamOk, kNoIssues}, {}},
        {34.9f, 749, 74.9f, 100, {kNormal, kRamModerate, kNoIssues}, {}},
        {34.9f, 750, 75.0f, 100, {kNormal, kRamModerate}, {}},
        {35.0f, 699, 69.9f, 100, {kActive, kRamOk}, {}},
        {50.0f, 700, 70.0f, 100, {kActive, kRamModerate}, {}},
        {50.1f, 800, 80.0f, 92, {kActive, kRamModerate}, {kCpu50}},
        {69.9f, 849, 84.9f, 84, {kActive, kRamModerate}, {kCpu50, kRam80}},
        {70.0f,
         801,
         80.1f,
         100 - 8 - 6 - 8,
         {kHighCpu, kHighCpuNote, kRamModerate},
         {kCpu50, kRam80, kCpuHigh}},
        {75.0f,
         850,
         85.0f,
         100 - 8 - 6 - 8 - 6,
         {kHighCpu, kHighCpuNote, kRamHigh},
         {kCpu50, kRam80, kCpuHigh, kRamVeryHigh}},
        {75.1f,
         900,
         90.0f,
         100 - 20 - 6 - 8 - 6,
         {kHighCpu, kHighCpuNote, kRamHigh},
         {kCpu50, kCpu75, kRam80, kCpuHigh, kRamVeryHigh}},
        {10.0f, 905, 90.5f, 100 - 20 - 6, {kNormal, kRamHigh}, {kRam80, kRam90, kRamVeryHigh}},
        {100.0f,
         1000,
         100.0f,
         100 - 20 - 6 - 20 - 6,
         {kHighCpu, kHighCpuNote, kRamHigh},
         {kCpu50, kCpu75, kRam80, kRam90, kCpuHigh, kRamVeryHigh}},
    };
    for (const auto& c : cases) {
        // A fresh monitor for each row keeps the memory history of earlier rows out of the score.
        ScriptedMonitor m;
        m.script.cpu = c.cpu;
        set_memory(m, c.used_mb);
        auto report = scan(m);
        SCOPED_TRACE(testing::Message() << "cpu " << c.cpu << ", used " << c.used_mb << " MB of 1000");
        // Shares such as 74.9 have no exact float form, so this allows for rounding; the next test
        // demands exact equality on whole percentages.
        EXPECT_FLOAT_EQ(report.ram_percent, c.ram_percent);
        EXPECT_EQ(report.cpu, c.cpu);
        EXPECT_EQ(report.score, c.score);
        EXPECT_EQ(report.analysis, c.analysis);
        EXPECT_EQ(report.deductions, c.deductions);
        // The listed deductions must account for the whole loss, so a score change that is not
        // listed fails here.
        EXPECT_EQ(points(report.deductions), 100 - report.score);
    }
}

TEST(StatusScan, ExactBoundariesReadExactly) {
    // The strict tests at 80 and 90 only mean something if the used share comes out exact.
    for (std::uint64_t used : {700u, 750u, 800u, 850u, 900u}) {
        ScriptedMonitor m;
        set_memory(m, used);
        EXPECT_EQ(scan(m).ram_percent, static_cast<float>(used) / 10.0f) << used;
    }
}

TEST(StatusScan, MemoryFiguresAndSummaryLine) {
    ScriptedMonitor m;
    m.script.cpu = 12.25f;
    m.script.total = 16'640'000'000;
    m.script.available = 8'320'000'000;
    auto report = scan(m);
    // 16,640,000,000 / 1,048,576 is 15869.140625, which a float holds exactly, so plain equality
    // works. The summary line rounds the used half, 7934.57, up to 7935.
    EXPECT_EQ(report.ram_total, 15869.140625f);
    EXPECT_EQ(report.ram_used, 7934.5703125f);
    EXPECT_EQ(report.ram_percent, 50.0f);
    // 12.25 is a tie at one decimal and goes to the even digit.
    EXPECT_EQ(report.backend_msg, "CPU: 12.2% | RAM: 7935 MB / 15869 MB");
}

TEST(StatusScan, NoMemoryReadsAsComfortable) {
    ScriptedMonitor m;
    m.script.cpu = 5.0f;
    // The script's total memory is still 0 here, so the share has to come out as 0 and not as the
    // result of 0 / 0.
    auto report = scan(m);
    EXPECT_EQ(report.ram_percent, 0.0f);
    EXPECT_EQ(report.ram_total, 0.0f);
    EXPECT_EQ(report.score, 100u);
    EXPECT_EQ(report.analysis, (Lines{kNormal, kRamOk, kNoIssues}));
    EXPECT_EQ(report.backend_msg, "CPU: 5.0% | RAM: 0 MB / 0 MB");
}

TEST(StatusScan, MoreAvailableThanTotalCountsAsNothingUsed) {
    ScriptedMonitor m;
    m.script.total = 100 * kMb;
    // One MB more than the total: a plain unsigned subtraction would wrap to an enormous used
    // figure.
    m.script.available = 101 * kMb;
    auto report = scan(m);
    EXPECT_EQ(report.ram_used, 0.0f);
    EXPECT_EQ(report.ram_percent, 0.0f);
}

TEST(StatusScan, TopProcessesAreTheSixBusiestWithOneDecimal) {
    ScriptedMonitor m;
    set_memory(m, 100);
    // Eight entries in no useful order, so both the sort and the cut to six show: "tiny" and
    // "idle" drop out. Shares above 100 are kept, 99.96 rounds up to 100.0, 0.25 is a tie that
    // goes to 0.2, and 0.35 as a float lies just under the tie, so it prints 0.3.
    m.script.table = {process(1, "idle", 0.0f),     process(2, "render", 312.5f),
                      process(3, "a b (c)", 0.25f), process(4, "sync", 7.0f),
                      process(5, "tiny", 0.05f),    process(6, "half", 0.35f),
                      process(7, "build", 99.96f),  process(8, "caf\xC3\xA9", 1.0f)};
    auto report = scan(m);
    EXPECT_EQ(report.top_processes,
              (Lines{"render - 312.5% CPU", "build - 100.0% CPU", "sync - 7.0% CPU", "caf\xC3\xA9 - 1.0% CPU",
                     "half - 0.3% CPU", "a b (c) - 0.2% CPU"}));

    m.script.table = {process(10, "one", 3.0f), process(11, "two", 4.0f)};
    EXPECT_EQ(scan(m).top_processes, (Lines{"two - 4.0% CPU", "one - 3.0% CPU"}));
    m.script.table.clear();
    EXPECT_TRUE(scan(m).top_processes.empty());
}

std::vector<platform::ProcessSample> named(std::initializer_list<const char*> names) {
    std::vector<platform::ProcessSample> table;
    // Counting up gives each entry its own pid, so equal names still stand for separate processes.
    std::uint32_t pid = 100;
    for (const char* name : names)
        table.push_back(process(pid++, name));
    return table;
}

TEST(StatusScan, ApplicationFindingsCountNamesInAnyCase) {
    struct Case {
        std::vector<platform::ProcessSample> table;
        Lines between; // lines between the RAM line and the closing line
    };
    // Names match by substring. The wording changes at 4 Roblox instances and at 10 browser
    // processes, and "chrome-and-firefox" counts once, which keeps its row at 9. Discord is
    // reported before Spotify even when the table has them the other way round. The last row holds
    // near misses that must add nothing.
    const Case cases[] = {
        {named({"RobloxPlayerBeta.exe", "ROBLOX", "my-roblox-helper", "notepad"}),
         {"3 Roblox instance(s) detected"}},
        {named({"RobloxPlayerBeta.exe", "ROBLOX", "roblox", "RoBlOx Studio"}),
         {"4 Roblox instances detected - this is expected to raise background usage"}},
        {named({"chrome", "chrome", "Google Chrome Helper", "brave", "msedge", "msedgewebview2.exe",
                "FireFox", "firefox-esr", "chrome-and-firefox"}),
         {"Browser activity detected (9 browser processes)"}},
        {named({"chrome", "chrome", "chrome", "chrome", "chrome", "chrome", "chrome", "chrome",
                "Brave Browser", "MSEdge"}),
         {"Heavy browser activity detected (10 browser processes)",
          "A large number of tabs or browser windows may be using extra RAM"}},
        {named({"Spotify.exe", "Discord.exe", "discord-updater"}),
         {"Discord is running in the background", "Spotify is running in the background"}},
        {named({"Spotify", "roblox", "chrome"}),
         {"1 Roblox instance(s) detected", "Browser activity detected (1 browser processes)",
          "Spotify is running in the background"}},
        {named({"chromium-like", "fire fox", "edge", "disc0rd", "rob lox"}), {}},
    };
    for (const auto& c : cases) {
        ScriptedMonitor m;
        // Low CPU and RAM keep the opening and closing lines fixed, so only the lines between them
        // vary.
        m.script.cpu = 1.0f;
        set_memory(m, 100);
        m.script.table = c.table;
        auto report = scan(m);
        Lines expected{kNormal, kRamOk};
        expected.insert(expected.end(), c.between.begin(), c.between.end());
        expected.push_back(kNoIssues);
        EXPECT_EQ(report.analysis, expected) << c.table.front().name;
        EXPECT_EQ(report.score, 100u) << "applications never change the score";
        EXPECT_TRUE(report.deductions.empty()) << c.table.front().name;
    }
}

// Every deduction in this file applies at once: 56 points, which leaves 44.
TEST(StatusScan, MemoryGrowthAddsItsLinesAndTheLowestScoreIs44) {
    ScriptedMonitor m;
    m.script.cpu = 80.0f;
    set_memory(m, 920);
    m.script.table = {process(7, "leaky.exe", 1.0f, 100), process(8, "discord", 2.0f, 50)};
    for (std::uint64_t mb : {100u, 200u, 300u}) {
        m.script.table[0].working_set = mb * kMb;
        auto report = scan(m);
        EXPECT_EQ(report.score, 100u - 20 - 20 - 6 - 6) << "no growth judged before the fourth scan";
    }
    // The fourth reading completes the series 100, 200, 300, 400 MB, so growth counts from the
    // first: +300 MB on 100 MB is 300 %. Discord stays at 50 MB and gets no growth line.
    m.script.table[0].working_set = 400 * kMb;
    auto report = scan(m);
    EXPECT_EQ(report.score, 44u);
    EXPECT_EQ(report.deductions,
              (Deductions{kCpu50, kCpu75, kRam80, kRam90, kCpuHigh, kRamVeryHigh, kGrowth}));
    EXPECT_EQ(
        report.analysis,
        (Lines{kHighCpu, kHighCpuNote, kRamHigh, "Discord is running in the background",
               "Possible memory growth detected:", "leaky.exe memory usage is growing (+300 MB ~300%)"}));
}

TEST(StatusScan, GrowthLinesComeBeforeTheClosingLine) {
    ScriptedMonitor m;
    set_memory(m, 100);
    m.script.table = {process(7, "leaky.exe", 0.0f, 100)};
    // Declared outside the loop so that the fourth scan's report, the first to judge growth, is
    // the one checked.
    StatusReport report;
    for (std::uint64_t mb : {100u, 150u, 180u, 200u}) {
        m.script.table[0].working_set = mb * kMb;
        report = scan(m);
    }
    EXPECT_EQ(report.score, 96u);
    EXPECT_EQ(report.deductions, Deductions{kGrowth});
    // Growth costs 4 points but does not suppress the closing line, which depends on CPU and RAM
    // alone.
    EXPECT_EQ(report.analysis, (Lines{kNormal, kRamOk, "Possible memory growth detected:",
                                      "leaky.exe memory usage is growing (+100 MB ~100%)", kNoIssues}));
}

TEST(StatusScan, EachScanReadsTheSystemOnceWithTheOneReaderMadeOnFirstUse) {
    ScriptedMonitor m;
    EXPECT_EQ(m.script.readers_made, 0);
    m.script.cpu = 10.0f;
    EXPECT_EQ(scan(m).cpu, 10.0f);
    // The first scan makes the reader, which reads on construction; that reading is the scan's.
    EXPECT_EQ(m.script.readers_made, 1);
    // A count of 2 would mean the first scan refreshed a reader that had just loaded itself.
    EXPECT_EQ(m.script.refreshes, 1);
    m.script.cpu = 60.0f;
    EXPECT_EQ(scan(m).cpu, 60.0f);
    EXPECT_EQ(m.script.readers_made, 1);
    EXPECT_EQ(m.script.refreshes, 2);
}

} // namespace
