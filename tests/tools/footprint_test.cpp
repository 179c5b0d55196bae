// The footprint tool run as a program: a page two processes share is counted once, the shares add up
// to the total, and it refuses when the frame numbers are hidden.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "run_tool.hpp"

using namespace lumivane::testkit;

namespace {

constexpr long kShared = 8L << 20;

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

// A child that sleeps until killed, sharing `region` with this process.
struct Child {
    pid_t pid;
    explicit Child(void* region) : pid(::fork()) {
        if (pid == 0) {
            std::memset(region, 2, static_cast<std::size_t>(kShared)); // still the same pages: MAP_SHARED
            ::pause();
            ::_exit(0);
        }
    }
    ~Child() {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
};

TEST(Footprint, CountsAPageSharedByTwoProcessesOnce) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "frame numbers are shown to root only; the refusal is checked below";
    void* region = ::mmap(nullptr, kShared, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    std::memset(region, 1, static_cast<std::size_t>(kShared));
    Child child(region);
    ::usleep(200000); // the child touches the region
    TempDir scratch;
    auto self = std::to_string(::getpid());
    auto other = std::to_string(child.pid);

    auto alone = run_tool(scratch, "footprint", {self});
    auto pair = run_tool(scratch, "footprint", {self, other});
    auto child_alone = run_tool(scratch, "footprint", {other});
    ASSERT_EQ(pair.exit_code, 0) << pair.err;
    auto a = read_output(alone.out);
    auto c = read_output(child_alone.out);
    auto p = read_output(pair.out);

    // The 8 MiB region is in both processes' own figures but only once in the pair's.
    EXPECT_LE(p["total"], a["total"] + c["total"] - kShared / 1024);
    EXPECT_GE(a["total"], kShared / 1024);
    EXPECT_LE(std::labs(p[self] + p[other] - p["total"]), 2); // each share is rounded
    // Each holds half of the region at least as its share.
    EXPECT_GE(p[other], kShared / 1024 / 2);
    ::munmap(region, kShared);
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
