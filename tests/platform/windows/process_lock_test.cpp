// The per-user lock on Windows: a named mutex of the session.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process_lock.hpp"

using namespace lumivane;

namespace {

TEST(ProcessLockWindows, ASecondHolderWaitsUntilTheFirstLetsGo) {
    std::atomic<bool> second_holds{false};
    std::thread second;
    {
        auto first = platform::ProcessLock::acquire("switch-test");
        ASSERT_TRUE(first) << first.error().text;
        second = std::thread([&] {
            auto lock = platform::ProcessLock::acquire("switch-test");
            second_holds = lock.has_value();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(second_holds);
        // Another name is another lock.
        std::thread([] { EXPECT_TRUE(platform::ProcessLock::acquire("other-test")); }).join();
    }
    second.join();
    EXPECT_TRUE(second_holds);
}

// Takes the lock and ends without letting go: the lock object is leaked on purpose, so its thread
// ends as the holder, as a thread of a crashed process does.
DWORD WINAPI take_and_end(void* taken) {
    auto lock = platform::ProcessLock::acquire("abandoned-test");
    *static_cast<bool*>(taken) = lock.has_value();
    if (lock)
        new platform::ProcessLock(std::move(*lock));
    return 0;
}

TEST(ProcessLockWindows, AHolderThatEndsWithoutLettingGoDoesNotBlockTheNext) {
    bool first_taken = false;
    HANDLE holder = ::CreateThread(nullptr, 0, take_and_end, &first_taken, 0, nullptr);
    ASSERT_NE(holder, nullptr);
    ::WaitForSingleObject(holder, INFINITE);
    ::CloseHandle(holder);
    ASSERT_TRUE(first_taken);

    std::atomic<bool> taken{false};
    std::thread taker([&] { taken = platform::ProcessLock::acquire("abandoned-test").has_value(); });
    for (int i = 0; i < 50 && !taken; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(taken);
    taker.join();
}

TEST(ProcessLockWindows, AWaitForAHeldLockEndsAtItsBound) {
    // The holder is another thread that keeps the lock until told to let go.
    std::atomic<bool> held{false}, let_go{false};
    std::thread holder([&] {
        auto lock = platform::ProcessLock::acquire("bound-test");
        held = lock.has_value();
        while (!let_go)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    for (int i = 0; i < 400 && !held; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(held);

    const auto start = std::chrono::steady_clock::now();
    auto waited = platform::ProcessLock::acquire("bound-test", std::chrono::milliseconds(300));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(waited);
    EXPECT_TRUE(waited.error().busy) << waited.error().text;
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(3));

    let_go = true;
    holder.join();
    auto free_again = platform::ProcessLock::acquire("bound-test", std::chrono::milliseconds(300));
    EXPECT_TRUE(free_again) << free_again.error().text;
}

TEST(ProcessLockWindows, NamesThatCannotHoldALock) {
    for (const char* name : {"", "..\\escape", "a b", "dir/name", "dot.name", "Global\\x"})
        EXPECT_FALSE(platform::ProcessLock::acquire(name)) << "'" << name << "'";
}

} // namespace
