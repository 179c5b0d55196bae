// The monitor against this machine's own processes: children that spin, hold memory or wait to be
// killed.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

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

// Reads everything a child writes to `fd` until it closes it.
std::string read_all(int fd) {
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

TEST(LiveSystem, AKillOfAnotherUsersProcessSaysWhyAndWhatToDo) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as two other users";
    // The target runs as "nobody"; the kill comes from a process that dropped to yet another user.
    Child target([](int ready) {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(10);
        tell(ready, 1);
        wait_forever();
    });
    ASSERT_EQ(target.wait_ready(), 1u);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t attacker = ::fork();
    if (attacker == 0) {
        ::close(fds[0]);
        if (::setresgid(65533, 65533, 65533) != 0 || ::setresuid(65533, 65533, 65533) != 0)
            ::_exit(10);
        platform::ProcSystemInfo reader;
        auto handle = reader.open_process(target.id());
        std::string outcome = handle == nullptr                                         ? "not found"
                              : handle->kill().outcome == platform::KillOutcome::denied ? "denied"
                                                                                        : "other";
        auto snapshot = live_snapshot();
        auto answer = monitor::kill_process(snapshot, target.id());
        outcome += "\n" + (answer ? std::string("true") : answer.error());
        if (::write(fds[1], outcome.data(), outcome.size()) < 0)
            ::_exit(11);
        ::_exit(0);
    }
    ::close(fds[1]);
    const std::string outcome = read_all(fds[0]);
    ::close(fds[0]);
    ::waitpid(attacker, nullptr, 0);
    EXPECT_EQ(outcome,
              "denied\nLumiVane could not stop process " + std::to_string(target.id()) +
                  " (test_monitor): it belongs to another user or is protected. Run LumiVane as root to "
                  "end it.");
    EXPECT_EQ(::kill(target.pid(), 0), 0) << "the target still runs";
}

TEST(LiveSystem, LumiVaneDoesNotEndItself) {
    auto snapshot = live_snapshot();
    const auto own = static_cast<std::uint32_t>(::getpid());
    auto answer = monitor::kill_process(snapshot, own);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "LumiVane could not stop process " + std::to_string(own) +
                                  " (test_monitor): that is LumiVane itself; close its window to end it.");
    auto tree = command_table().handle("kill_process_tree", nlohmann::json{{"pid", own}});
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->kind, Answer::Kind::error);
    EXPECT_EQ(tree->json, nlohmann::json(answer.error()).dump());
}

TEST(LiveSystem, AProcessThatOutlastsTheWaitIsReportedAsNotEnded) {
    Child child([](int ready) {
        tell(ready, 1);
        wait_forever();
    });
    child.wait_ready();
    // A signal the child survives stands in for a process stuck where a kill cannot reach it.
    monitor::SystemSnapshot snapshot([] {
        return std::make_unique<platform::ProcSystemInfo>("/proc", platform::ProcSystemInfo::Clock{},
                                                          platform::ProcKillOptions{SIGWINCH, 300ms});
    });
    const auto started = std::chrono::steady_clock::now();
    auto answer = monitor::kill_process(snapshot, child.id());
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms) << "the whole wait was taken";
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error(), "LumiVane could not stop process " + std::to_string(child.id()) +
                                  " (test_monitor): it did not end within 5 seconds. It may be waiting for a "
                                  "device or a network drive; try again in a moment.");
    EXPECT_EQ(::kill(child.pid(), 0), 0) << "still running";
}

// The `starttime` field of /proc/<pid>/stat, read independently of the reader.
std::string proc_start_time(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int index = 0; index <= 19 && fields >> field; ++index) {
    }
    return field;
}

char proc_state(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '?';
}

TEST(LiveSystem, AKillCarryingTheListedStartTimeEndsThatProcess) {
    Child child([](int ready) {
        tell(ready, 1);
        wait_forever();
    });
    child.wait_ready();
    auto snapshot = live_snapshot();
    auto listed = find(monitor::get_processes(snapshot), child.id());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->start_time, proc_start_time(child.pid()));
    auto answer = command_table().handle(
        "kill_process", nlohmann::json{{"pid", child.id()}, {"start_time", listed->start_time}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->json, "true");
    EXPECT_EQ(WTERMSIG(child.reap()), SIGKILL);
}

TEST(LiveSystem, AZombieIsNotListedAndItsKillIsRefusedAsExited) {
    Child zombie([](int) {});
    // Not reaped: the child stays a zombie until this test collects it.
    for (int tries = 0; tries < 500 && proc_state(zombie.pid()) != 'Z'; ++tries)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(proc_state(zombie.pid()), 'Z');
    auto snapshot = live_snapshot();
    EXPECT_FALSE(find(monitor::get_processes(snapshot), zombie.id())) << "nothing runs there to end";
    const std::string exited = "Process " + std::to_string(zombie.id()) + " has exited";
    for (const auto& payload :
         {nlohmann::json{{"pid", zombie.id()}},
          nlohmann::json{{"pid", zombie.id()}, {"start_time", proc_start_time(zombie.pid())}}}) {
        auto answer = command_table().handle("kill_process", payload);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, Answer::Kind::error) << answer->json;
        EXPECT_TRUE(answer->json.starts_with("\"" + exited + " and is only waiting for its parent"))
            << answer->json;
    }
    // Its parent still collects the status it exited with.
    int status = zombie.reap();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The fields after the name in /proc/<pid>/stat, read independently of the reader; empty when gone.
std::vector<std::string> stat_fields(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/stat");
    std::string line;
    std::getline(file, line);
    auto close = line.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(line.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

TEST(LiveSystem, KernelThreadsLumiVaneAndWhatItStartedAreMarked) {
    // A child of this process and a grandchild through it; the grandchild ends with its parent.
    Child child([](int ready) {
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            wait_forever();
        }
        tell(ready, static_cast<std::uint64_t>(grandchild));
        wait_forever();
    });
    const auto grandchild = static_cast<std::uint32_t>(child.wait_ready());
    auto snapshot = live_snapshot();
    const auto list = monitor::get_processes(snapshot);
    const auto self = find(list, static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(self);
    EXPECT_EQ(self->kind, "lumivane");
    EXPECT_EQ(self->parent_pid, static_cast<std::uint32_t>(::getppid()));
    const auto first = find(list, child.id());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, "lumivane_helper");
    EXPECT_EQ(first->parent_pid, static_cast<std::uint32_t>(::getpid()));
    const auto second = find(list, grandchild);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, "lumivane_helper");
    EXPECT_EQ(second->parent_pid, child.id());

    // Every kernel thread the kernel flags (PF_KTHREAD in the flags field) is a system thread in the
    // list, and nothing else is, but for kthreadd's direct children.
    const auto pid2 = stat_fields("2");
    const bool kthreadd_here = pid2.size() > 1 && pid2[1] == "0";
    int kernel_threads = 0;
    for (const auto& entry : list) {
        auto fields = stat_fields(std::to_string(entry.pid));
        if (fields.size() < 20 || fields[19] != entry.start_time)
            continue; // ended since the listing
        const bool flagged = (std::stoull(fields[6]) & 0x00200000u) != 0;
        const bool kernel = flagged || (kthreadd_here && (entry.pid == 2 || fields[1] == "2"));
        kernel_threads += kernel ? 1 : 0;
        EXPECT_EQ(entry.kind == "system_thread", kernel) << entry.pid << " " << entry.name;
    }
    if (kernel_threads == 0)
        GTEST_SKIP() << "this /proc shows no kernel threads (a pid namespace of its own)";
    ASSERT_TRUE(kthreadd_here);
    const auto kthreadd = find(list, 2);
    ASSERT_TRUE(kthreadd);
    EXPECT_EQ(kthreadd->kind, "system_thread");
}

// The children of `pid` as /proc shows them now, oldest first.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<std::pair<std::uint64_t, pid_t>> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        auto fields = stat_fields(name);
        if (fields.size() > 19 && fields[1] == std::to_string(pid) && fields[0] != "Z")
            found.emplace_back(std::stoull(fields[19]), std::stoi(name));
    }
    std::ranges::sort(found);
    std::vector<pid_t> pids;
    for (const auto& [start, child] : found)
        pids.push_back(child);
    return pids;
}

std::string comm_of(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(file, name);
    return name;
}

// Polls `done` every 10 ms for at most five seconds.
template <class Done> bool within_five_seconds(Done done) {
    for (int tries = 0; tries < 500; ++tries) {
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// A process tree started by `sh`, three levels deep: the root shell runs a second shell (the middle)
// and a sleep; the middle shell runs a sleep and starts one more whenever it gets SIGUSR1. The tree
// hangs below a keeper that adopts whatever is orphaned in it, so a member left running shows up
// below the keeper; the whole process group is killed when the test is done.
class LiveTree {
public:
    LiveTree()
        : m_keeper([](int ready) {
              ::prctl(PR_SET_CHILD_SUBREAPER, 1);
              ::signal(SIGCHLD, SIG_IGN); // members that end are collected at once
              const pid_t shell = ::fork();
              if (shell == 0) {
                  ::signal(SIGCHLD, SIG_DFL);
                  ::setpgid(0, 0);
                  ::execl("/bin/sh", "sh", "-c",
                          "sh -c 'trap \"sleep 1000 &\" USR1; sleep 1000 & while :; do wait; done' & "
                          "sleep 1000 & while :; do wait; done",
                          static_cast<char*>(nullptr));
                  ::_exit(127);
              }
              tell(ready, static_cast<std::uint64_t>(shell));
              wait_forever();
          }) {
        root = static_cast<pid_t>(m_keeper.wait_ready());
        shaped = within_five_seconds([this] {
            auto first = children_of(root);
            if (first.size() != 2)
                return false;
            for (pid_t child : first) {
                if (comm_of(child) == "sh")
                    middle = child;
                else
                    sleeper = child;
            }
            auto second = middle != 0 ? children_of(middle) : std::vector<pid_t>{};
            if (second.size() != 1)
                return false;
            leaf = second[0];
            return comm_of(sleeper) == "sleep" && comm_of(leaf) == "sleep";
        });
    }
    ~LiveTree() { ::kill(-root, SIGKILL); }
    LiveTree(const LiveTree&) = delete;
    LiveTree& operator=(const LiveTree&) = delete;

    pid_t keeper() const { return m_keeper.pid(); }
    static std::uint32_t id(pid_t pid) { return static_cast<std::uint32_t>(pid); }

private:
    Child m_keeper;

public:
    pid_t root = 0, middle = 0, sleeper = 0, leaf = 0;
    bool shaped = false;
};

std::size_t position(const std::vector<std::uint32_t>& pids, pid_t pid) {
    return static_cast<std::size_t>(std::ranges::find(pids, static_cast<std::uint32_t>(pid)) - pids.begin());
}

TEST(LiveSystem, EndingATreeTakesEveryLevelAndAProcessStartedAfterTheListing) {
    LiveTree tree;
    ASSERT_TRUE(tree.shaped) << "the tree did not form";
    auto snapshot = live_snapshot();
    pid_t late = 0;
    auto result =
        monitor::kill_process_tree(snapshot, LiveTree::id(tree.root), std::stoull(proc_start_time(tree.root)),
                                   static_cast<std::uint32_t>(::getpid()), [&](int round) {
                                       if (round != 0)
                                           return;
                                       // The middle shell starts another sleep after the tree was listed and
                                       // before it is held.
                                       ::kill(tree.middle, SIGUSR1);
                                       within_five_seconds([&] {
                                           auto now = children_of(tree.middle);
                                           late = now.size() == 2 ? now[1] : 0;
                                           return late != 0;
                                       });
                                   });
    ASSERT_NE(late, 0) << "the middle shell did not start its second sleep";
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->failed.empty()) << result->failed.at(0).reason;
    auto ended = result->ended_pids;
    EXPECT_EQ(result->ended, 5u);
    std::ranges::sort(ended);
    std::vector<std::uint32_t> expected{LiveTree::id(tree.root), LiveTree::id(tree.middle),
                                        LiveTree::id(tree.sleeper), LiveTree::id(tree.leaf),
                                        LiveTree::id(late)};
    std::ranges::sort(expected);
    EXPECT_EQ(ended, expected);
    // Deepest first.
    const auto& order = result->ended_pids;
    EXPECT_LT(position(order, tree.leaf), position(order, tree.middle));
    EXPECT_LT(position(order, late), position(order, tree.middle));
    EXPECT_LT(position(order, tree.middle), position(order, tree.root));
    EXPECT_LT(position(order, tree.sleeper), position(order, tree.root));
    // Nothing of the tree is left: an orphaned member would now hang below the keeper.
    EXPECT_TRUE(within_five_seconds([&] { return children_of(tree.keeper()).empty(); }))
        << children_of(tree.keeper()).size() << " left, the first "
        << comm_of(children_of(tree.keeper()).at(0));
    for (pid_t pid : {tree.root, tree.middle, tree.sleeper, tree.leaf, late})
        EXPECT_EQ(::kill(pid, 0), -1) << pid;
}

TEST(LiveSystem, ATreeIsPinnedByItsRootsStartAndLeavesLumiVaneAndItsLineRunning) {
    LiveTree tree;
    ASSERT_TRUE(tree.shaped) << "the tree did not form";
    auto snapshot = live_snapshot();
    const auto root = LiveTree::id(tree.root);
    const std::uint64_t start = std::stoull(proc_start_time(tree.root));
    // Another start: the root the caller saw is gone, and nothing is touched.
    auto refused = command_table().handle(
        "kill_process_tree", nlohmann::json{{"pid", root}, {"start_time", std::to_string(start + 1)}});
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->json, "\"Process " + std::to_string(root) + " has exited\"");
    EXPECT_EQ(children_of(tree.root).size(), 2u);

    // With the middle shell standing in for LumiVane, it, the root above it and the sleep below it stay.
    auto result = monitor::kill_process_tree(snapshot, root, start, LiveTree::id(tree.middle));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->ended_pids, std::vector<std::uint32_t>{LiveTree::id(tree.sleeper)});
    std::map<std::uint32_t, std::string> failed;
    for (const auto& f : result->failed)
        failed[f.pid] = f.name + ": " + f.reason;
    EXPECT_EQ(failed.size(), 3u);
    EXPECT_TRUE(failed[LiveTree::id(tree.middle)].starts_with("sh: that is LumiVane itself"));
    EXPECT_TRUE(failed[root].starts_with("sh: LumiVane runs as part of this tree"));
    EXPECT_TRUE(failed[LiveTree::id(tree.leaf)].starts_with("sleep: it belongs to LumiVane"));
    for (pid_t pid : {tree.root, tree.middle, tree.leaf}) {
        EXPECT_EQ(::kill(pid, 0), 0) << pid;
        EXPECT_NE(proc_state(pid), 'T') << pid << " was left held";
    }
}

TEST(LiveSystem, TheCommandLineEndsATree) {
    LiveTree tree;
    ASSERT_TRUE(tree.shaped) << "the tree did not form";
    const char* exe = std::getenv("LUMIVANE_EXE");
    const std::string program = exe != nullptr ? exe : LUMIVANE_BINARY_DIR "/lumivane";
    const std::string command =
        "'" + program + "' invoke kill_process_tree '{\"pid\":" + std::to_string(tree.root) + "}'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out = read_all(::fileno(pipe));
    EXPECT_EQ(::pclose(pipe), 0) << out;
    auto answer = nlohmann::json::parse(out);
    EXPECT_EQ(answer["ended"], 4);
    EXPECT_EQ(answer["ended_pids"].size(), 4u);
    EXPECT_EQ(answer["ended_pids"].back(), tree.root);
    EXPECT_TRUE(answer["failed"].empty()) << out;
    EXPECT_TRUE(within_five_seconds([&] { return children_of(tree.keeper()).empty(); }));
}

// Runs in a fresh pid namespace as its first process, with that namespace's own /proc: lists a
// victim, ends it, hands its pid to a newcomer and tries the kill the page would send for the victim.
// Gives "ok" or what went wrong.
std::string pid_reuse_scenario() {
    const pid_t victim = ::fork();
    if (victim == 0)
        wait_forever();
    std::this_thread::sleep_for(20ms);
    auto snapshot = live_snapshot();
    auto listed = find(monitor::get_processes(snapshot), static_cast<std::uint32_t>(victim));
    if (!listed)
        return "the victim is not listed";
    ::kill(victim, SIGKILL);
    ::waitpid(victim, nullptr, 0);
    // A later clock tick for the newcomer's start, then the victim's pid for it.
    std::this_thread::sleep_for(50ms);
    {
        std::ofstream last("/proc/sys/kernel/ns_last_pid");
        last << victim - 1;
    }
    const pid_t newcomer = ::fork();
    if (newcomer == 0)
        wait_forever();
    if (newcomer != victim)
        return "the pid was not reused: " + std::to_string(victim) + " then " + std::to_string(newcomer);
    const auto pid = static_cast<std::uint32_t>(victim);
    auto start = decode_start_time(listed->start_time);
    if (!start)
        return "the listed start time does not read back: " + start.error();
    auto refused = monitor::kill_process(snapshot, pid, start->value);
    if (refused || refused.error() != "Process " + std::to_string(pid) + " has exited")
        return "the kill for the victim answered " +
               (refused ? std::string(*refused ? "true" : "false") : refused.error());
    if (::waitpid(newcomer, nullptr, WNOHANG) != 0)
        return "the newcomer was ended";
    // Without a start time the pid alone names the process: the newcomer.
    auto plain = monitor::kill_process(snapshot, pid);
    if (!plain || !*plain)
        return "the kill by pid alone failed";
    int status = 0;
    if (::waitpid(newcomer, &status, 0) != newcomer || !WIFSIGNALED(status))
        return "the newcomer did not end by the kill";
    return "ok";
}

TEST(LiveSystem, AKillForAnEndedProcessNeverReachesTheNewcomerWithItsPid) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a private pid namespace";
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t outer = ::fork();
    if (outer == 0) {
        ::close(fds[0]);
        ::alarm(30); // bounds the whole scenario
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0)
            ::_exit(20);
        const pid_t init = ::fork();
        if (init == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // A private mount tree, so the namespace's own /proc is seen by this namespace alone.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                ::_exit(21);
            std::string outcome = pid_reuse_scenario();
            if (::write(fds[1], outcome.data(), outcome.size()) < 0)
                ::_exit(22);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(init, &status, 0);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 23);
    }
    ::close(fds[1]);
    std::string outcome;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        outcome.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(outer, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 20)
        GTEST_SKIP() << "no private pid namespace can be made here";
    EXPECT_EQ(outcome, "ok");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
