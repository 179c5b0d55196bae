/*
 * Feeds literal /proc text to the parsing functions and checks the figures they extract and the
 * lines they refuse. The tests share no state. The stat and cut-name tests run a table of cases
 * through one call each, while the CPU test needs two readings, because a busy share is a
 * difference between them.
 */
#include <gtest/gtest.h>

#include "platform/linux/system_info_parse.hpp"

using namespace lumivane::platform::proc;

namespace {

TEST(ProcParse, PidStatReadsTheFieldsAfterTheLastParenthesis) {
    struct Case {
        std::string line;
        std::optional<std::string> comm; // nothing when the line must be refused
        std::uint64_t utime, stime, start, rss;
    };
    // Each number equals its position after the state letter, so utime 11 means the eleventh field
    // there; a parser off by one would return 10 or 12.
    const std::string tail = " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22\n";
    // The last field needed is rss, the 21st: a line with 21 is accepted even without its newline,
    // one with 20 is refused. A utime of x or -1 refuses the whole line instead of reading as 0.
    const Case cases[] = {
        {"9 (cat) R" + tail, "cat", 11, 12, 19, 21},
        {"9 (a) (b)) R" + tail, "a) (b)", 11, 12, 19, 21},
        {"9 ( x ) R" + tail, " x ", 11, 12, 19, 21},
        {"9 (new\nline) R" + tail, "new\nline", 11, 12, 19, 21},
        {"9 () R" + tail, "", 11, 12, 19, 21},
        {"9 (cat) R 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21", "cat", 11, 12, 19, 21},
        {"9 (cat) R 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20\n", std::nullopt, 0, 0, 0, 0},
        {"9 (cat) R 1 2 3 4 5 6 7 8 9 10 x 12 13 14 15 16 17 18 19 20 21\n", std::nullopt, 0, 0, 0, 0},
        {"9 (cat) R 1 2 3 4 5 6 7 8 9 10 -1 12 13 14 15 16 17 18 19 20 21\n", std::nullopt, 0, 0, 0, 0},
        {"9 cat R" + tail, std::nullopt, 0, 0, 0, 0},
        {"", std::nullopt, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto stat = parse_pid_stat(c.line);
        ASSERT_EQ(stat.has_value(), c.comm.has_value()) << c.line;
        if (!stat)
            continue;
        EXPECT_EQ(stat->comm, *c.comm);
        EXPECT_EQ(stat->utime, c.utime);
        EXPECT_EQ(stat->stime, c.stime);
        EXPECT_EQ(stat->start_time, c.start);
        EXPECT_EQ(stat->rss_pages, c.rss);
    }
}

TEST(ProcParse, MachineCpuIsTheBusyShareBetweenTwoReadings) {
    auto before = parse_cpu_ticks("cpu  100 10 50 800 40 0 0 0 0 0\ncpu0 1 2 3 4\n");
    auto after = parse_cpu_ticks("cpu  160 10 70 860 60 0 0 0 0 0\n");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->total, 1000u);
    EXPECT_EQ(before->busy, 160u) << "idle and iowait are not busy";
    // Total goes from 1000 to 1160 and busy from 160 to 240, so 80 of 160 ticks make 50 %.
    EXPECT_FLOAT_EQ(cpu_percent_between(*before, *after), 50.0f);
    EXPECT_EQ(cpu_percent_between(*before, *before), 0.0f);
    EXPECT_EQ(cpu_percent_between(*after, *before), 0.0f) << "counters going back read as idle";
    // One core's cpu0 line does not stand in for the machine's summed line, and two counters are
    // too few to read.
    EXPECT_FALSE(parse_cpu_ticks("cpu0 1 2 3 4\n"));
    EXPECT_FALSE(parse_cpu_ticks("cpu  1 2\n"));
}

TEST(ProcParse, MeminfoFieldsInBytes) {
    auto figures = parse_meminfo("MemTotal:       1000 kB\nMemFree: 10 kB\nMemAvailable:  250 kB\n");
    EXPECT_EQ(figures.total, 1024'000u);
    EXPECT_EQ(figures.available, 256'000u);
    // The missing newline does no harm, and a field that is absent reads as 0.
    auto partial = parse_meminfo("MemTotal: 4 kB");
    EXPECT_EQ(partial.total, 4096u);
    EXPECT_EQ(partial.available, 0u);
}

TEST(ProcParse, CutNamesAreCompletedOnlyByWhatContinuesThem) {
    EXPECT_EQ(exe_base_name("/usr/lib/app/long-program-name"), "long-program-name");
    EXPECT_EQ(exe_base_name("/tmp/replaced-binary-name (deleted)"), "replaced-binary-name");
    // The explicit length of 29 keeps both NULs in the view; built from the bare literal it would
    // end at the first.
    EXPECT_EQ(cmdline_base_name(std::string_view("/opt/x/very-long-tool\0--flag\0", 29)), "very-long-tool");
    EXPECT_EQ(cmdline_base_name("plain"), "plain");
    EXPECT_EQ(cmdline_base_name(""), "");

    struct Case {
        std::string_view comm, candidate;
        bool completes;
    };
    const Case cases[] = {
        {"long-program-na", "long-program-name", true},
        {"long-program-na", "long-program-na", false}, // not longer: the comm was whole
        {"short", "short-and-more", false},            // under 15 bytes: never cut
        {"long-program-na", "other-long-program", false},
        {"long-program-na", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(completes_comm(c.comm, c.candidate), c.completes) << c.candidate;
}

} // namespace
