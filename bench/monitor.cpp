// Times the monitor commands through the command table beside `ps -eo pid,comm,%cpu,rss` and a bare
// loop that only reads every /proc/<pid>/stat, with the machine's own processes and with 1,000 extra
// idle ones that this program starts and ends itself.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "lib/command_table.hpp"
#include "platform/linux/system_info.hpp"

// posix_spawnp does not take over the caller's environment by itself, so the ps benchmark passes
// this one on.
extern char** environ;

namespace {

// Children started by set_idle_processes and not yet reaped. They carry over from one benchmark to
// the next, so a run that asks for the same count forks nothing.
std::vector<pid_t> g_idle;

// Brings the number of extra idle processes to `count`.
void set_idle_processes(std::size_t count) {
    // Each child is waited for after the kill. Unreaped, it would stay in /proc as a zombie and
    // still be counted.
    while (g_idle.size() > count) {
        ::kill(g_idle.back(), SIGKILL);
        ::waitpid(g_idle.back(), nullptr, 0);
        g_idle.pop_back();
    }
    // Taken before the fork, so that the child can compare it with its parent as it is after
    // prctl.
    pid_t parent = ::getpid();
    while (g_idle.size() < count) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // Ends with the benchmark, however that ends.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The death signal covers only a parent that ends after prctl. If it ended earlier,
            // the child already has another parent and must leave by itself.
            if (::getppid() != parent)
                ::_exit(0);
            // pause returns once a signal has been handled, hence the loop.
            for (;;)
                ::pause();
        }
        // A failed fork leaves fewer children than asked for. The run goes on, and its "processes"
        // counter shows the number really present.
        if (pid < 0) {
            std::perror("fork");
            return;
        }
        g_idle.push_back(pid);
    }
}

// Counts the entries of /proc that begin with a digit from 1 to 9, which are the process ids;
// entries such as "self" or "meminfo" are passed over.
std::size_t count_processes() {
    std::size_t count = 0;
    DIR* dir = ::opendir("/proc");
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9')
            ++count;
    ::closedir(dir);
    return count;
}

// A rate divides by the elapsed time and the inversion turns that round: 1,200 processes over 10
// iterations in 0.6 s give 0.6 / 12,000, or 50 microseconds each. It takes the one count as true
// of every iteration.
void finish(benchmark::State& state, std::size_t processes) {
    state.counters["processes"] = static_cast<double>(processes);
    // Time per listed process.
    state.counters["per_process"] =
        benchmark::Counter(static_cast<double>(processes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void command(benchmark::State& state, const char* name) {
    set_idle_processes(static_cast<std::size_t>(state.range(0)));
    const auto& table = lumivane::command_table();
    lumivane::Payload payload{nlohmann::json::object()};
    table.handle(name, payload); // the first call makes the snapshot
    for (auto _ : state) {
        auto answer = table.handle(name, payload);
        benchmark::DoNotOptimize(answer);
    }
    // Counted after the loop, so reading /proc does not add to the measured time.
    finish(state, count_processes());
}

// The reader's refresh alone, without what the commands build from it.
void reader_refresh(benchmark::State& state) {
    set_idle_processes(static_cast<std::size_t>(state.range(0)));
    lumivane::platform::ProcSystemInfo reader;
    for (auto _ : state)
        reader.refresh();
    finish(state, reader.processes().size());
}

// Times the whole life of a ps process, from spawn to exit, with its output sent to /dev/null so
// that no terminal or pipe sets the pace.
void ps(benchmark::State& state) {
    set_idle_processes(static_cast<std::size_t>(state.range(0)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // argv takes pointers to writable characters, which string literals are not, so the arguments
    // are arrays.
    char arg0[] = "ps", arg1[] = "-eo", arg2[] = "pid,comm,%cpu,rss";
    char* argv[] = {arg0, arg1, arg2, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawnp(&pid, "ps", &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("ps could not be started");
            break;
        }
        ::waitpid(pid, nullptr, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    finish(state, count_processes());
}

void bare_stat_loop(benchmark::State& state) {
    set_idle_processes(static_cast<std::size_t>(state.range(0)));
    // Room for the longest entry name: the literal's size already includes the closing zero.
    char path[sizeof "/proc//stat" + sizeof(dirent::d_name)];
    char buffer[1024];
    std::size_t processes = 0;
    for (auto _ : state) {
        // Starts again on each pass, so the number reported is that of the last pass and not a
        // sum.
        processes = 0;
        DIR* dir = ::opendir("/proc");
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
                continue;
            std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
            int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            // A process can end between the listing and the open; it is then left out of the
            // count.
            if (fd < 0)
                continue;
            benchmark::DoNotOptimize(::read(fd, buffer, sizeof buffer));
            ::close(fd);
            ++processes;
        }
        ::closedir(dir);
    }
    finish(state, processes);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Ordered by process count, so the idle processes are started once and ended once.
    for (long extra : {0L, 1000L}) {
        // The last argument is handed on to `command` as the name to look up; the first is only
        // the label in the report.
        benchmark::RegisterBenchmark("get_lumivane_status", command, "get_lumivane_status")
            ->Arg(extra)
            ->UseRealTime();
        benchmark::RegisterBenchmark("get_processes", command, "get_processes")->Arg(extra)->UseRealTime();
        benchmark::RegisterBenchmark("reader_refresh", reader_refresh)->Arg(extra)->UseRealTime();
        benchmark::RegisterBenchmark("bare_stat_loop", bare_stat_loop)->Arg(extra)->UseRealTime();
        benchmark::RegisterBenchmark("ps", ps)->Arg(extra)->UseRealTime();
    }
    benchmark::RunSpecifiedBenchmarks();
    // Ends and reaps what the last benchmarks left running.
    set_idle_processes(0);
    benchmark::Shutdown();
    return 0;
}
