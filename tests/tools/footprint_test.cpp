// The footprint tool run as a program: a page two processes share is counted once, the shares add up
// to the total, and it refuses when the frame numbers are hidden.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "run_tool.hpp"

using namespace lumivane::testkit;

namespace {

// "<pid> <KiB>" lines and a "total <KiB>" line, by first word.
std::map<std::string, long> read_output(const std::string& out) {
    std::map<std::string, long> values;
    std::istringstream in(out);
    std::string key;
    long kib = 0;
    while (in >> key >> kib)
        values[key] = kib;
    return values;
}

// A plain `sleep` until killed. Two of them share the program's and the C library's pages. (The test
// program itself is no good subject in sanitizer builds: their shadow mappings span terabytes.)
struct Sleeper {
    pid_t pid;
    Sleeper() : pid(::fork()) {
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Sleeper() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
};

TEST(Footprint, CountsAPageSharedByTwoProcessesOnce) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "frame numbers are shown to root only; the refusal is checked below";
    Sleeper one, two;
    ::usleep(200000); // both have started and touched their pages
    TempDir scratch;
    auto first = std::to_string(one.pid);
    auto second = std::to_string(two.pid);

    auto alone = run_tool(scratch, "footprint", {first});
    auto other_alone = run_tool(scratch, "footprint", {second});
    auto pair = run_tool(scratch, "footprint", {first, second});
    ASSERT_EQ(pair.exit_code, 0) << pair.err;
    auto a = read_output(alone.out);
    auto b = read_output(other_alone.out);
    auto p = read_output(pair.out);

    // The program's and the library's pages are in each one's own figure but once in the pair's.
    EXPECT_GT(a["total"], 0);
    EXPECT_LE(p["total"], a["total"] + b["total"] - 16) << pair.out;
    EXPECT_GE(p["total"], std::max(a["total"], b["total"]));
    EXPECT_LE(std::labs(p[first] + p[second] - p["total"]), 2); // each share is rounded
    // A shared page is split between the two, a page of its own is all one's.
    EXPECT_GE(p[first], a["total"] / 2);
    EXPECT_LE(p[first], a["total"]);
}

TEST(Footprint, RefusesWithoutFrameNumbersAndWithoutPids) {
    TempDir scratch;
    auto hidden =
        run_tool(scratch, "footprint", {std::to_string(::getpid())}, {.input = "", .as_nobody = true});
    EXPECT_EQ(hidden.exit_code, 1);
    EXPECT_NE(hidden.err.find("need root"), std::string::npos) << hidden.err;
    auto bare = run_tool(scratch, "footprint", {});
    EXPECT_EQ(bare.exit_code, 2);
    EXPECT_NE(bare.err.find("usage"), std::string::npos) << bare.err;
}

} // namespace
