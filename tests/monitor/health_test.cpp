// The score and findings from readings alone, and the busiest-first order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "monitor/health.hpp"

namespace {

using namespace lumivane::monitor;
using Lines = std::vector<std::string>;

TEST(Health, ScoreAndFindingsFollowTheReadings) {
    struct Case {
        float cpu, ram;
        Tallies tallies;
        Lines growing;
        std::uint32_t score;
        Lines analysis;
    };
    const std::string normal = "System load looks normal right now",
                      active = "System load is active but still within a healthy range";
    const std::string ram_ok = "RAM usage is comfortable for your current workload",
                      ram_mid = "RAM usage is moderately high, but still acceptable";
    const std::string no_issues = "No critical performance issues detected";
    const std::vector<Case> cases{
        {10, 40, {}, {}, 100, {normal, ram_ok, no_issues}},
        // 35 % CPU is no longer normal, 70 % RAM no longer comfortable, 75 % RAM no longer "no issues".
        {35, 69.9f, {}, {}, 100, {active, ram_ok}},
        {34.9f, 75, {}, {}, 100, {normal, ram_mid}},
        {50.1f, 80.1f, {}, {}, 84, {active, ram_mid}},
        {100,
         100,
         {},
         {},
         48,
         {"High CPU activity detected during this scan",
          "This is only a concern if it stays high while you notice lag",
          "RAM usage is very high and may affect heavier games or multitasking"}},
        {10,
         40,
         {4, 10, true, true},
         {"app.exe memory usage is growing (+60 MB ~60%)"},
         96,
         {normal, ram_ok, "4 Roblox instances detected - this is expected to raise background usage",
          "Heavy browser activity detected (10 browser processes)",
          "A large number of tabs or browser windows may be using extra RAM",
          "Discord is running in the background", "Spotify is running in the background",
          "Possible memory growth detected:", "app.exe memory usage is growing (+60 MB ~60%)", no_issues}},
        {10,
         40,
         {1, 1, false, false},
         {},
         100,
         {normal, ram_ok, "1 Roblox instance(s) detected", "Browser activity detected (1 browser processes)",
          no_issues}},
    };
    for (const auto& c : cases) {
        auto health = assess(c.cpu, c.ram, c.tallies, c.growing);
        EXPECT_EQ(health.score, c.score) << "cpu " << c.cpu << " ram " << c.ram;
        EXPECT_EQ(health.analysis, c.analysis) << "cpu " << c.cpu << " ram " << c.ram;
    }
}

std::uint32_t sum(const std::vector<lumivane::ScoreDeduction>& deductions) {
    std::uint32_t points = 0;
    for (const auto& d : deductions)
        points += d.points;
    return points;
}

// The scan's own penalties cannot take the score below 44; the card keeps the list honest when
// deductions pass 100 all the same.
TEST(Health, ScorecardClampsAtZeroAndListsExactlyWhatWasLost) {
    using D = std::vector<lumivane::ScoreDeduction>;
    struct Case {
        D deducted;
        std::uint32_t score;
        D listed;
    };
    const std::vector<Case> cases{
        {{}, 100, {}},
        {{{8, "a"}, {12, "b"}}, 80, {{8, "a"}, {12, "b"}}},
        {{{0, "free"}, {4, "c"}}, 96, {{0, "free"}, {4, "c"}}},
        {{{60, "a"}, {40, "b"}}, 0, {{60, "a"}, {40, "b"}}},
        // The deduction that reaches 0 is cut to the points that were left; later ones cost nothing.
        {{{60, "a"}, {50, "b"}, {7, "c"}}, 0, {{60, "a"}, {40, "b"}}},
        {{{150, "a"}, {1, "b"}}, 0, {{100, "a"}}},
        {{{4'000'000'000u, "a"}, {4'000'000'000u, "b"}}, 0, {{100, "a"}}},
    };
    for (const auto& c : cases) {
        Scorecard card;
        for (const auto& d : c.deducted)
            card.deduct(d.points, d.reason);
        EXPECT_EQ(card.score(), c.score) << c.deducted.size();
        EXPECT_EQ(card.deductions(), c.listed) << c.deducted.size();
        EXPECT_EQ(sum(card.deductions()), 100 - card.score());
    }
}

// Readings that are not numbers fall through to the high-CPU branch of the findings, as they always
// have; the list says so instead of leaving six points unexplained.
TEST(Health, DeductionsFollowTheFindingsAlsoForReadingsThatAreNotNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto health = assess(nan, 40, {}, {});
    EXPECT_EQ(health.score, 94u);
    EXPECT_EQ(health.deductions, (std::vector<lumivane::ScoreDeduction>{{6, "high CPU activity"}}));
    health = assess(10, 40, {4, 12, true, true}, {"x memory usage is growing (+60 MB ~60%)"});
    EXPECT_EQ(health.score, 96u);
    EXPECT_EQ(health.deductions, (std::vector<lumivane::ScoreDeduction>{{4, "memory growth"}}));
}

TEST(Health, BusiestFirstIsAStrictWeakOrderEvenWithReadingsThatAreNotNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<float> readings{nan, -inf, 0.0f, 5.0f, 250.0f, inf, nan};
    auto equivalent = [](float a, float b) { return !busier(a, b) && !busier(b, a); };
    for (float a : readings) {
        EXPECT_FALSE(busier(a, a));
        for (float b : readings)
            for (float c : readings) {
                if (busier(a, b) && busier(b, c)) {
                    EXPECT_TRUE(busier(a, c)) << a << ' ' << b << ' ' << c;
                }
                if (equivalent(a, b) && equivalent(b, c)) {
                    EXPECT_TRUE(equivalent(a, c)) << a << ' ' << b << ' ' << c;
                }
            }
    }
    // A reading that is not a number sorts with the idle ones, after every real reading, and reads as idle.
    std::vector<lumivane::platform::ProcessSample> table{
        {1, "a", 0, nan}, {2, "b", 0, 3.0f}, {3, "c", 0, 0.5f}};
    EXPECT_EQ(top_process_lines(table), (Lines{"b - 3.0% CPU", "c - 0.5% CPU", "a - 0.0% CPU"}));
}

} // namespace
