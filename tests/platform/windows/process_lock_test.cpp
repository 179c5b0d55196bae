// The per-user lock on Windows (run under Wine in the tests).
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process_lock.hpp"

using namespace lumivane;

namespace {

TEST(WindowsProcessLock, ASecondHolderWaitsUntilTheFirstLetsGoAndBadNamesAreRefused) {
    auto dir =
        std::filesystem::temp_directory_path() / ("lumivane-lock-" + std::to_string(::GetCurrentProcessId()));
    ASSERT_TRUE(::SetEnvironmentVariableW(L"LUMIVANE_STANDIN_DIR", dir.c_str()));

    std::atomic<bool> second_holds{false};
    std::thread second;
    {
        auto first = platform::ProcessLock::acquire("switch-test");
        ASSERT_TRUE(first) << first.error();
        second =
            std::thread([&] { second_holds = platform::ProcessLock::acquire("switch-test").has_value(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(second_holds);
        auto other = platform::ProcessLock::acquire("other-test");
        EXPECT_TRUE(other) << other.error();
    }
    second.join();
    EXPECT_TRUE(second_holds);
    EXPECT_TRUE(std::filesystem::exists(dir / ".switch-test.lock"));

    for (const char* name : {"", "..\\escape", "a b", "dir/name", "dot.name", "C:"})
        EXPECT_FALSE(platform::ProcessLock::acquire(name)) << "'" << name << "'";

    ::SetEnvironmentVariableW(L"LUMIVANE_STANDIN_DIR", nullptr);
    std::filesystem::remove_all(dir);
}

} // namespace
