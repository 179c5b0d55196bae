// The monitor against this machine's own processes: children that spin, hold memory or wait to be
// killed.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "lib/command_table.hpp"
#include "monitor/monitor.hpp"
#include "platform/linux/system_info.hpp"

using namespace lumivane;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kMb = 1024 * 1024;

// A forked child running `body`; killed and reaped when the test is done with it.
class Child {
public:
    template <class Body> explicit Child(Body body) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            body(fds[1]);
            ::_exit(0);
        }
        ::close(fds[1]);
        m_ready = fds[0];
    }
    ~Child() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            reap();
        }
        ::close(m_ready);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    std::uint32_t id() const { return static_cast<std::uint32_t>(m_pid); }
    // Waits for the child's one message on its pipe.
    std::uint64_t wait_ready() {
        std::uint64_t value = 0;
        EXPECT_EQ(::read(m_ready, &value, sizeof value), static_cast<ssize_t>(sizeof value));
        return value;
    }
    // The child's wait status once it has ended.
    int reap() {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_ready = -1;
    bool m_reaped = false;
};

void tell(int fd, std::uint64_t value) {
    if (::write(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value))
        ::_exit(3);
}

[[noreturn]] void wait_forever() {
    for (;;)
        ::pause();
}

// VmRSS of the calling process, in bytes.
std::uint64_t own_resident_bytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    std::uint64_t kib = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> kib)
            return kib * 1024;
        status.ignore(4096, '\n');
    }
    return 0;
}

std::optional<ProcessInfo> find(const std::vector<ProcessInfo>& list, std::uint32_t pid) {
    for (const auto& p : list)
        if (p.pid == pid)
            return p;
    return std::nullopt;
}

monitor::SystemSnapshot live_snapshot() {
    return monitor::SystemSnapshot(platform::make_system_info);
}

TEST(LiveSystem, OwnProcessIsListedUnderItsName) {
    auto snapshot = live_snapshot();
    auto self = find(monitor::get_processes(snapshot), static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->name, "test_monitor");
    EXPECT_GT(self->memory_mb, 0u);
}

TEST(LiveSystem, AChildHolding200MbReadsItsResidentSize) {
    Child child([](int ready) {
        void* block = ::mmap(nullptr, 200 * kMb, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            ::_exit(2);
        std::memset(block, 0x5A, 200 * kMb);
        // What it holds in all: the 200 MB, what it had before, and under a sanitizer that block's
        // shadow memory too.
        tell(ready, own_resident_bytes());
        wait_forever();
    });
    auto holds_mb = static_cast<double>(child.wait_ready() / kMb);
    ASSERT_GE(holds_mb, 200.0);
    auto snapshot = live_snapshot();
    auto entry = find(monitor::get_processes(snapshot), child.id());
    ASSERT_TRUE(entry);
    EXPECT_NEAR(static_cast<double>(entry->memory_mb), holds_mb, holds_mb * 0.05);
    EXPECT_GE(entry->memory_mb, 200u);
}

TEST(LiveSystem, AChildSpinningReadsWhatItsOwnCpuClockSays) {
    Child child([](int ready) {
        ::prctl(PR_SET_NAME, "lv-spinner");
        // A higher priority keeps the core its own while others build on the machine. The scheduler
        // shares time between sessions first, so the child gets a session of its own and raises
        // that. Without the right to raise it, the retries below have to do.
        ::setsid();
        if (std::FILE* group = std::fopen("/proc/self/autogroup", "w")) {
            std::fputs("-10", group);
            std::fclose(group);
        }
        ::setpriority(PRIO_PROCESS, 0, -10);
        tell(ready, 1);
        volatile std::uint64_t spin = 0;
        for (;;)
            spin = spin + 1;
    });
    child.wait_ready();
    auto snapshot = live_snapshot();
    monitor::MemoryHistory history;
    // The reading is held against the kernel's own clock of the child's CPU time over the same
    // interval, not against a fixed window: on a loaded machine the child gets much less than a core.
    clockid_t child_clock{};
    ASSERT_EQ(::clock_getcpuclockid(child.pid(), &child_clock), 0);
    auto cpu_time = [&] {
        timespec t{};
        ::clock_gettime(child_clock, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    float reading = -1.0f, actual = 0.0f;
    StatusReport report;
    // An interval in which the child hardly ran tells nothing; it is measured again.
    for (int attempt = 0; attempt < 5 && actual < 20.0f; ++attempt) {
        monitor::get_processes(snapshot); // starts the interval
        auto used_before = cpu_time();
        auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(1s);
        report = monitor::get_lumivane_status(snapshot, history);
        auto used = cpu_time() - used_before;
        actual = static_cast<float>(
            100.0 * std::chrono::duration<double>(used).count() /
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // The child's figure of that same refresh, read without refreshing again.
        auto reader = snapshot.lock();
        for (const auto& process : reader->processes())
            if (process.pid == static_cast<std::uint32_t>(child.pid()))
                reading = process.cpu;
    }
    ASSERT_GE(actual, 20.0f) << "the child hardly ran in any of five seconds";
    // Ticks of 10 ms and the few milliseconds between our clock reads and the reader's.
    EXPECT_NEAR(reading, actual, 10.0f);
    EXPECT_LE(reading, 130.0f);
    // Over the same second the machine was at least as busy as the child alone.
    auto cores = static_cast<float>(std::thread::hardware_concurrency());
    EXPECT_GE(report.cpu, reading * 0.9f / cores);
    EXPECT_LE(report.cpu, 100.0f);
}

TEST(LiveSystem, KillEndsTheChildAndItIsGone) {
    Child child([](int ready) {
        tell(ready, 1);
        wait_forever();
    });
    child.wait_ready();
    // Through the application's own command table, as the window calls it.
    auto answer = command_table().handle("kill_process", nlohmann::json{{"pid", child.id()}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::success);
    EXPECT_EQ(answer->json, "true");
    int status = child.reap();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    auto snapshot = live_snapshot();
    EXPECT_FALSE(find(monitor::get_processes(snapshot), child.id()));
}

TEST(LiveSystem, APidWithoutAProcessIsNotFound) {
    Child ended([](int) {});
    ended.reap();
    auto snapshot = live_snapshot();
    for (std::uint32_t pid : {ended.id(), 0u, 4'194'305u, 4'294'967'295u}) {
        auto result = monitor::kill_process(snapshot, pid);
        ASSERT_FALSE(result.has_value()) << pid;
        EXPECT_EQ(result.error(), "Process with PID " + std::to_string(pid) + " not found");
    }
    auto answer = command_table().handle("kill_process", nlohmann::json{{"pid", 4'194'305u}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::error);
    EXPECT_EQ(answer->json, "\"Process with PID 4194305 not found\"");
}

TEST(LiveSystem, AKillTheSystemRefusesReportsFalse) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as a user without the right to kill";
    Child target([](int ready) {
        tell(ready, 1);
        wait_forever();
    });
    target.wait_ready();
    // A reader in a process that dropped to an unprivileged user tries to kill the root-owned target.
    Child attacker([&target](int ready) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(10);
        platform::ProcSystemInfo reader;
        auto handle = reader.open_process(target.id());
        tell(ready, handle == nullptr ? 2 : handle->kill() ? 1 : 0);
    });
    EXPECT_EQ(attacker.wait_ready(), 0u) << "0: refused, 1: killed, 2: not found";
    attacker.reap();
    EXPECT_EQ(::kill(target.pid(), 0), 0) << "the target still runs";
}

} // namespace
