// The time limit of a child process: a child that does not end, or leaves something behind that holds
// its output open, is ended with what it started, and the run fails with a clear error in time.
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../../startup/temp_dir.hpp"
#include "platform/child_process.hpp"

using namespace lumivane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::optional<pid_t> read_pid(const std::filesystem::path& file) {
    std::ifstream in(file);
    long value = 0;
    if (in >> value && value > 0)
        return static_cast<pid_t>(value);
    return std::nullopt;
}

// Gone: no such process, or only its exit status is left (a zombie whose parent has not reaped it).
bool gone(pid_t pid) {
    if (::kill(pid, 0) != 0)
        return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    return close != std::string::npos && text.size() > close + 2 && text[close + 2] == 'Z';
}

bool gone_within(pid_t pid, Clock::duration within) {
    auto deadline = Clock::now() + within;
    while (!gone(pid)) {
        if (Clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(ChildTimeLimit, AChildPastItsLimitIsEndedWithWhatItStarted) {
    testkit::TempDir dir;
    const std::string child_pid = (dir.path() / "child.pid").string();
    const std::string started_pid = (dir.path() / "started.pid").string();
    // The child records itself and a second process it starts, then behaves as the case says.
    const std::string record = "echo $$ > '" + child_pid + "'; sleep 30 & echo $! > '" + started_pid + "'; ";
    struct Case {
        const char* label;
        std::string script;
        platform::ChildStreams streams;
    };
    const Case cases[] = {
        {"a child that waits for ever, output read", record + "echo partial; wait",
         platform::ChildStreams::captured},
        {"a child that waits for ever, output not read", record + "wait", platform::ChildStreams::silent},
        {"a child that ends at once but leaves its output open", record + "exit 0",
         platform::ChildStreams::captured},
    };
    constexpr auto kLimit = 400ms;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(child_pid);
        std::filesystem::remove(started_pid);
        const auto start = Clock::now();
        auto run = platform::run_child("sh", {"-c", c.script}, c.streams, "", kLimit);
        const auto took = Clock::now() - start;
        auto child = read_pid(child_pid);
        auto started = read_pid(started_pid);
        ASSERT_TRUE(child && started) << "the child did not start";
        ASSERT_FALSE(run.has_value()) << "exit code " << run->exit_code;
        EXPECT_EQ(run.error(), "it did not finish within 0.4 s and was ended");
        EXPECT_GE(took, kLimit);
        EXPECT_LT(took, 3s);
        EXPECT_TRUE(gone_within(*child, 2s)) << "the child still runs";
        EXPECT_TRUE(gone_within(*started, 2s)) << "what the child started still runs";
        if (!gone(*started))
            ::kill(*started, SIGKILL);
    }
}

TEST(ChildTimeLimit, AChildWithinItsLimitEndsAsUsual) {
    auto run = platform::run_child("sh", {"-c", "sleep 0.2; echo done; exit 3"},
                                   platform::ChildStreams::captured, "", 5s);
    ASSERT_TRUE(run.has_value()) << run.error();
    EXPECT_EQ(run->output, "done\n");
    EXPECT_EQ(run->exit_code, 3U);
    auto signalled =
        platform::run_child("sh", {"-c", "kill -TERM $$"}, platform::ChildStreams::silent, "", 5s);
    ASSERT_TRUE(signalled.has_value()) << signalled.error();
    EXPECT_EQ(signalled->exit_code, 128U + SIGTERM);
    EXPECT_EQ(platform::time_limit_text(std::chrono::seconds(60)),
              "it did not finish within 60 s and was ended");
}

} // namespace
