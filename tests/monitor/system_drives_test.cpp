// The drive card's rules: sizes for the user and the line that warns of a drive running full.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "monitor/system_drives.hpp"

using namespace lumivane;
using monitor::format_bytes;
using monitor::low_space_line;

namespace {

constexpr std::uint64_t kKb = 1024, kMb = kKb * 1024, kGb = kMb * 1024, kTb = kGb * 1024;

TEST(SystemDrives, SizesInBinaryUnitsWithOneDecimalBelowAHundred) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {kKb, "1.0 KB"},
        {kKb + kKb / 2, "1.5 KB"},
        {12 * kGb + 3 * kGb / 10, "12.3 GB"},
        {12 * kGb + kGb / 4, "12.2 GB"}, // exactly 12.25: the tie goes to the even digit
        {99 * kGb + 94 * kGb / 100, "99.9 GB"},
        {99 * kGb + 96 * kGb / 100, "100 GB"}, // 100.0 at one decimal, so shown whole
        {200 * kGb, "200 GB"},
        {1023 * kGb + 4 * kGb / 10, "1023 GB"},
        {1023 * kGb + 6 * kGb / 10, "1.0 TB"}, // would read 1024 GB
        {5 * kTb + kTb / 2, "5.5 TB"},
        {std::numeric_limits<std::uint64_t>::max(), "16.0 EB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_bytes(c.bytes), c.text) << c.bytes;
}

TEST(SystemDrives, ALineOnlyWhileLessThanATenthIsFree) {
    const struct {
        std::uint64_t total, free;
        const char* line;
    } cases[] = {
        {200 * kGb, 12 * kGb + 3 * kGb / 10, "Only 6% free on / (12.3 GB of 200 GB)"},
        {100, 10, ""},                                    // exactly 10 %: not under it
        {100, 9, "Only 9% free on / (9 B of 100 B)"},     //
        {1000, 99, "Only 9% free on / (99 B of 1000 B)"}, // 9.9 % reads 9, never 10
        {1001, 100, "Only 9% free on / (100 B of 1001 B)"},
        {1000, 100, ""},
        {1000, 0, "Only 0% free on / (0 B of 1000 B)"},
        {1000, 5000, ""}, // more free than total reads as all free
        {0, 0, ""},       // a file system of no size has nothing to warn about
        {std::numeric_limits<std::uint64_t>::max(), 0, "Only 0% free on / (0 B of 16.0 EB)"},
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max() / 10 + 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(low_space_line("/", c.total, c.free), c.line) << c.total << ' ' << c.free;
}

TEST(SystemDrives, TheRecordCarriesTheFiguresAndTheLine) {
    auto drive = monitor::drive_space("home", "D:\\Users\\ann", {500 * kGb, 20 * kGb, "1234"});
    EXPECT_EQ(drive.role, "home");
    EXPECT_EQ(drive.path, "D:\\Users\\ann");
    EXPECT_EQ(drive.total_bytes, 500 * kGb);
    EXPECT_EQ(drive.free_bytes, 20 * kGb);
    EXPECT_EQ(drive.warning, "Only 4% free on D:\\Users\\ann (20.0 GB of 500 GB)");
    EXPECT_EQ(monitor::drive_space("system", "/", {500 * kGb, 400 * kGb, "1"}).warning, "");
}

} // namespace
