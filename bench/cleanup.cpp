// Times `run_safe_cleanup` through the command table in the Windows layout, with TEMP naming a tree
// of 100,000 small old files in 1,000 folders, and the Linux temp cleanup on the same tree (its roots
// named here, never the machine's /tmp or /var/tmp), beside `find DIR -mindepth 1 -mmin +10 -delete`
// on an identical tree, in the same run; and the scan of what the running programs hold alone. The trees live
// in a fresh folder on tmpfs (/dev/shm, or LUMIVANE_BENCH_DIR when set) so that the disk does not set the
// pace; building them is not timed.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "cleanup/linux_targets.hpp"
#include "lib/command_table.hpp"
#include "platform/open_files.hpp"

extern char** environ;

namespace {

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr long kAgeSeconds = 2 * 3600;

std::string g_base; // the fresh folder everything here happens in

int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A fresh tree at `path` of kFolders folders holding kFilesPerFolder 64-byte files each, everything
// last written two hours ago. False when it could not be built.
bool build_tree(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0)
        return false;
    const int root = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    timespec old{};
    ::clock_gettime(CLOCK_REALTIME, &old);
    old.tv_sec -= kAgeSeconds;
    const timespec times[2] = {old, old};
    const std::string content(64, 'x');
    bool ok = root >= 0;
    for (int d = 0; ok && d < kFolders; ++d) {
        const std::string folder = "dir" + std::to_string(d);
        ok = ::mkdirat(root, folder.c_str(), 0755) == 0;
        const int dir = ok ? ::openat(root, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        for (int f = 0; ok && f < kFilesPerFolder; ++f) {
            const std::string name = "file" + std::to_string(f) + ".tmp";
            const int fd = ::openat(dir, name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            ok = fd >= 0 &&
                 ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
                 ::futimens(fd, times) == 0;
            if (fd >= 0)
                ::close(fd);
        }
        ok = ok && ::futimens(dir, times) == 0;
        if (dir >= 0)
            ::close(dir);
    }
    if (root >= 0)
        ::close(root);
    return ok;
}

void remove_tree(const std::string& path) {
    run({"rm", "-rf", "--", path});
}

// Replaces `path` with a fresh tree while the clock is stopped; false (the run marked failed) when
// it could not be built.
bool fresh_tree(benchmark::State& state, const std::string& path) {
    state.PauseTiming();
    remove_tree(path);
    const bool built = build_tree(path);
    if (!built)
        state.SkipWithError("could not build the tree");
    state.ResumeTiming();
    return built;
}

// CPU seconds used so far by the waited-for children: find's own cost, since the benchmark's CPU
// column counts only this process.
double children_cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_RunSafeCleanup(benchmark::State& state) {
    const std::string tree = g_base + "/temp";
    // The Windows layout, chosen explicitly: only TEMP names a real folder; the other five point at
    // nothing inside our own folder.
    ::setenv("LUMIVANE_LAYOUT", "windows", 1);
    ::setenv("TEMP", tree.c_str(), 1);
    for (const char* name : {"TMP", "LOCALAPPDATA", "WINDIR", "APPDATA", "PROGRAMDATA"})
        ::setenv(name, (g_base + "/missing").c_str(), 1);
    const auto& table = lumivane::command_table();
    for (auto _ : state) {
        if (!fresh_tree(state, tree))
            break;
        auto answer = table.handle("run_safe_cleanup", lumivane::Payload{nlohmann::json::object()});
        state.PauseTiming();
        const auto expected = "\"deleted_files\":" + std::to_string(kFolders * kFilesPerFolder) + ",";
        if (!answer || answer->json.find(expected) == std::string::npos) {
            state.SkipWithError("the cleanup did not remove every file");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
    remove_tree(tree);
}

void BM_RunLinuxSafeCleanup(benchmark::State& state) {
    const std::string tree = g_base + "/linux";
    // The tree was made just now, so its change times are new whatever its other times say: the age
    // test looks from three hours later.
    const lumivane::TempRoots roots{
        std::nullopt, std::nullopt, {{"Bench Temp", tree}}, std::chrono::hours(3)};
    for (auto _ : state) {
        if (!fresh_tree(state, tree))
            break;
        const auto result = lumivane::run_linux_safe_cleanup(roots);
        if (result.deleted_files != static_cast<std::uint64_t>(kFolders * kFilesPerFolder)) {
            state.SkipWithError("the cleanup did not remove every file");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
    remove_tree(tree);
}

void BM_ScanHeldFiles(benchmark::State& state) {
    std::size_t held = 0;
    for (auto _ : state)
        held = lumivane::platform::scan_held_files().open.size();
    state.counters["held_objects"] = static_cast<double>(held);
}

void BM_FindDelete(benchmark::State& state) {
    const std::string tree = g_base + "/find";
    double find_cpu = 0;
    for (auto _ : state) {
        if (!fresh_tree(state, tree))
            break;
        const double before = children_cpu_seconds();
        const int code = run({"find", tree, "-mindepth", "1", "-mmin", "+10", "-delete"});
        find_cpu += children_cpu_seconds() - before;
        if (code != 0) {
            state.SkipWithError("find failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
    state.counters["find_cpu_ms"] = 1000 * find_cpu / static_cast<double>(state.iterations());
    remove_tree(tree);
}

BENCHMARK(BM_RunSafeCleanup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_RunLinuxSafeCleanup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ScanHeldFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FindDelete)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    const char* where = std::getenv("LUMIVANE_BENCH_DIR");
    std::string pattern =
        std::string(where && *where ? where : "/dev/shm") + "/lumivane-bench-cleanup-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    g_base = pattern;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    remove_tree(g_base);
    return 0;
}
