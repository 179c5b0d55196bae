#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "platform/linux/system_info.hpp"

using namespace lumivane::platform;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::uint64_t kPage = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
const double kTicksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));

// A writable copy of the fixture tree and a clock the test moves by hand.
class FixtureProc : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "lumivane-proc-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        fs::copy(fs::path(LUMIVANE_FIXTURES) / "proc", m_root,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::unique_ptr<ProcSystemInfo> open() {
        return std::make_unique<ProcSystemInfo>(m_root, [this] { return m_now; });
    }
    void write(const std::string& relative, const std::string& content) {
        fs::create_directories((m_root / relative).parent_path());
        std::ofstream(m_root / relative, std::ios::binary) << content;
    }
    static std::string stat_line(std::uint32_t pid, const std::string& comm, std::uint64_t utime,
                                 std::uint64_t stime, std::uint64_t start, std::uint64_t rss) {
        return std::to_string(pid) + " (" + comm + ") S 1 1 1 0 -1 4194304 10 0 0 0 " +
               std::to_string(utime) + " " + std::to_string(stime) + " 0 0 20 0 1 0 " +
               std::to_string(start) + " 12345678 " + std::to_string(rss) +
               " 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 0 0 0 0 0 0\n";
    }
    static std::map<std::uint32_t, ProcessSample> by_pid(const SystemInfo& info) {
        std::map<std::uint32_t, ProcessSample> table;
        for (const auto& p : info.processes())
            EXPECT_TRUE(table.emplace(p.pid, p).second) << p.pid;
        return table;
    }

    fs::path m_root;
    std::chrono::nanoseconds m_now{1'000'000'000};
};

TEST_F(FixtureProc, ReadsNamesMemoryAndMachineFigures) {
    auto info = open();
    auto table = by_pid(*info);
    std::map<std::uint32_t, std::string> names;
    for (const auto& [pid, p] : table)
        names[pid] = p.name;
    // 81 has a cut-short stat line and 99 has lost its stat file (it ended while being listed).
    EXPECT_EQ(names, (std::map<std::uint32_t, std::string>{
                         {1, "init"},
                         {42, "my (app) x"},                   // spaces and parentheses in the name
                         {77, "averyveryveryverylongname"},    // cut comm, completed from argv[0]
                         {78, "anotherlongprogram"},           // cut comm, completed from the executable
                         {79, "worker-process-"},              // 15 bytes, but nothing continues it
                         {80, "caf\xEF\xBF\xBD \xEF\xBF\xBD"}, // invalid UTF-8 replaced
                     }));
    EXPECT_EQ(table.at(42).working_set, 2560 * kPage);
    EXPECT_EQ(table.at(1).working_set, 300 * kPage);
    for (const auto& [pid, p] : table)
        EXPECT_EQ(p.cpu, 0.0f) << "no interval yet for " << pid;
    EXPECT_EQ(info->total_memory(), 16'250'000ull * 1024);
    EXPECT_EQ(info->available_memory(), 8'125'000ull * 1024);
    // With no earlier reading the machine's figure is its share since boot: 1350 busy ticks of 9450.
    EXPECT_FLOAT_EQ(info->global_cpu(), 1350.0f / 9450.0f * 100.0f);
}

TEST_F(FixtureProc, CpuIsMeasuredOverTheTimeSinceThePreviousRefresh) {
    auto info = open();
    m_now += 2s;
    write("42/stat", stat_line(42, "my (app) x", 100 + 250, 50 + 50, 1000, 2560)); // 3 s of CPU in 2 s
    write("1/stat", stat_line(1, "init", 5, 5, 7777, 300));        // pid reused: a new process
    write("500/stat", stat_line(500, "newcomer", 40, 0, 9000, 1)); // started since the last refresh
    write("79/stat", stat_line(79, "renamed", 7, 3, 2200, 20));    // same process, new name
    fs::remove_all(m_root / "80");                                 // ended
    write("stat", "cpu  1200 20 400 8100 100 0 30 0 0 0\ncpu0 1 1 1 1 1 1 1 1 0 0\n");
    info->refresh();

    auto table = by_pid(*info);
    EXPECT_FALSE(table.contains(80));
    auto percent = [](double ticks, double seconds) {
        return static_cast<float>(ticks / kTicksPerSecond / seconds * 100.0);
    };
    EXPECT_FLOAT_EQ(table.at(42).cpu, percent(300, 2));
    EXPECT_FLOAT_EQ(table.at(1).cpu, percent(10, 2));
    EXPECT_FLOAT_EQ(table.at(500).cpu, percent(40, 2));
    EXPECT_EQ(table.at(77).cpu, 0.0f);
    EXPECT_EQ(table.at(79).name, "renamed");
    EXPECT_EQ(table.at(78).name, "anotherlongprogram");
    // 300 busy ticks of 400.
    EXPECT_FLOAT_EQ(info->global_cpu(), 75.0f);

    // A refresh without elapsed time measures from the reading before, never dividing by zero.
    info->refresh();
    EXPECT_FLOAT_EQ(by_pid(*info).at(42).cpu, percent(300, 2));
    EXPECT_FLOAT_EQ(info->global_cpu(), 75.0f);
}

TEST_F(FixtureProc, AnIntervalTooShortForTheTickCountersReadsTheAverageSinceStart) {
    write("uptime", "120.00 200.00\n"); // 120 s since boot
    auto info = open();

    // One tick lands 5 ms later: as a rate that would read 200 %.
    m_now += 5ms;
    write("42/stat", stat_line(42, "my (app) x", 101, 50, 1000, 2560));
    write("stat", "cpu  1001 20 300 8000 100 0 30 0 0 0\n");
    info->refresh();
    auto life = 120.0 * kTicksPerSecond - 1000.0; // pid 42 started at tick 1000
    EXPECT_FLOAT_EQ(by_pid(*info).at(42).cpu, static_cast<float>(151.0 / life * 100.0));
    EXPECT_FLOAT_EQ(info->global_cpu(), 1351.0f / 9451.0f * 100.0f);

    // The base reading stayed where it was, so the next interval runs from construction.
    m_now += 1s;
    write("42/stat", stat_line(42, "my (app) x", 150, 50, 1000, 2560));
    write("stat", "cpu  1050 20 350 8100 100 0 30 0 0 0\n");
    info->refresh();
    EXPECT_FLOAT_EQ(by_pid(*info).at(42).cpu, static_cast<float>(50.0 / kTicksPerSecond / 1.005 * 100.0));
    EXPECT_FLOAT_EQ(info->global_cpu(), 50.0f); // 100 busy ticks of 200 since construction

    // A refresh right after another one (a list reload just before a scan) measures from the
    // reading before that one, not over the last 5 ms.
    m_now += 5ms;
    write("42/stat", stat_line(42, "my (app) x", 151, 50, 1000, 2560));
    write("stat", "cpu  1051 20 350 8101 100 0 30 0 0 0\n");
    info->refresh();
    EXPECT_FLOAT_EQ(by_pid(*info).at(42).cpu, static_cast<float>(51.0 / kTicksPerSecond / 1.010 * 100.0));
    EXPECT_FLOAT_EQ(info->global_cpu(), 50.0f); // 101 busy ticks of 202 since construction
}

TEST_F(FixtureProc, KillNeverReachesBeyondTheLiveProcFileSystem) {
    auto info = open();
    EXPECT_EQ(info->open_process(4242), nullptr) << "not in the table";
    EXPECT_EQ(info->open_process(99), nullptr) << "listed directory without a readable stat";
    // Pid 1 of a fixture tree names no real process: it may be looked up but never signalled.
    auto handle = info->open_process(1);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(handle->kill());
}

TEST(ProcReader, AMissingRootReadsAsAnEmptyMachine) {
    ProcSystemInfo info("/nonexistent/lumivane-proc");
    info.refresh();
    EXPECT_TRUE(info.processes().empty());
    EXPECT_EQ(info.total_memory(), 0u);
    EXPECT_EQ(info.global_cpu(), 0.0f);
}

} // namespace
