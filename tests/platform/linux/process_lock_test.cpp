// The per-user lock that keeps multi-step work of several processes from interleaving.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "../../startup/standin_env.hpp"
#include "platform/process_lock.hpp"

using namespace lumivane;
using namespace lumivane::testkit;

namespace {

// Points the lock folder into a scratch directory before a test body runs, so the tests never meet
// locks held elsewhere. GoogleTest builds a new fixture for each test, so no lock file carries
// over. m_env is declared last and therefore destroyed first, while the directory still exists.
class ProcessLockTest : public ::testing::Test {
protected:
    ProcessLockTest() { m_env.set("LUMIVANE_STANDIN_DIR", (m_scratch.path() / "locks").string()); }
    std::filesystem::path dir() const { return m_scratch.path() / "locks"; }

private:
    TempDir m_scratch;
    ScopedEnv m_env;
};

TEST_F(ProcessLockTest, ASecondHolderWaitsUntilTheFirstLetsGo) {
    std::atomic<bool> second_holds{false};
    // Lives outside the block because it can only be joined after the first lock is released;
    // joining inside would wait for ever.
    std::thread second;
    {
        auto first = platform::ProcessLock::acquire("switch-test");
        ASSERT_TRUE(first) << first.error().text;
        second = std::thread([&] {
            auto lock = platform::ProcessLock::acquire("switch-test");
            second_holds = lock.has_value();
        });
        // Gives the second thread time to reach acquire() while the first lock is still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(second_holds);
        // Another name is another lock.
        auto other = platform::ProcessLock::acquire("other-test");
        EXPECT_TRUE(other) << other.error().text;
    }
    // The first lock was released at the end of the block, so the waiting thread can now take it
    // and finish.
    second.join();
    EXPECT_TRUE(second_holds);
}

TEST_F(ProcessLockTest, AWaitForAHeldLockEndsAtItsBound) {
    // The holder is another thread that keeps the lock until told to let go.
    std::atomic<bool> held{false}, let_go{false};
    std::thread holder([&] {
        auto lock = platform::ProcessLock::acquire("bound-test");
        held = lock.has_value();
        while (!let_go)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // Waits up to 2 s (400 × 5 ms) for the holder, since the timed attempt below means nothing
    // until the lock is taken.
    for (int i = 0; i < 400 && !held; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(held);

    const auto start = std::chrono::steady_clock::now();
    auto waited = platform::ProcessLock::acquire("bound-test", std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(waited);
    EXPECT_TRUE(waited.error().busy) << waited.error().text;
    // The lower bound shows that the call really waited, the upper one that it gave up in time.
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(3));

    let_go = true;
    // Joining ensures the holder's lock object is destroyed before the next attempt.
    holder.join();
    auto free_again = platform::ProcessLock::acquire("bound-test", std::chrono::milliseconds(300));
    EXPECT_TRUE(free_again) << free_again.error().text;
}

TEST_F(ProcessLockTest, NamesAndPlacesThatCannotHoldALock) {
    for (const char* name : {"", "../escape", "a b", "dir/name", "dot.name"})
        EXPECT_FALSE(platform::ProcessLock::acquire(name)) << "'" << name << "'";

    // A link planted under the lock file's name is refused, not followed.
    std::filesystem::create_directories(dir());
    // The target does not exist, so following the link to create a lock file would make
    // "elsewhere" appear, which the last check rules out.
    std::filesystem::create_symlink(dir() / "elsewhere", dir() / ".planted.lock");
    auto planted = platform::ProcessLock::acquire("planted");
    ASSERT_FALSE(planted);
    EXPECT_TRUE(planted.error().text.starts_with("Cannot open the lock file: ")) << planted.error().text;
    EXPECT_FALSE(std::filesystem::exists(dir() / "elsewhere"));
}

} // namespace
